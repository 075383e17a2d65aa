// The waiting side of Claude Code's permission hook: the request read, the
// question made of it, the decision lines, and one hook connection waiting
// for the person, the client, the agent and the clock.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "claude_hook/claude_hook.h"
#include "elsewhere/elsewhere.h"
#include "support/inbox_fixture.h"

namespace {

using namespace std::chrono_literals;
using claude_hook::wait::Decision;

// Replies are compared as whole strings, so the order of the keys, the lack of spaces and the
// missing newline all count; the connection tests add the newline that ends a reply on the socket.
const std::string kAllowReply =
    R"({"hookSpecificOutput":{"decision":{"behavior":"allow"},"hookEventName":"PermissionRequest"}})";
const std::string kDenyReply =
    R"({"hookSpecificOutput":{"decision":{"behavior":"deny","message":"The user declined this in Vorn."},)"
    R"("hookEventName":"PermissionRequest"}})";

// dump() without an indent gives a single line, so a caller has only to add the newline that ends
// a request. The command can be changed to tell two requests of one session apart.
std::string request(const std::string& session, const std::string& command = "rm -rf build") {
  return nlohmann::json{{"session_id", session},
                        {"hook_event_name", "PermissionRequest"},
                        {"tool_name", "Bash"},
                        {"tool_input", {{"command", command}, {"description", "Clean up"}}}}
      .dump();
}

// Waits until `done` holds, checking every few milliseconds.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds within = 10s) {
  // The limit runs on the real steady clock, not on a test's manual one, so a condition that never
  // comes true still ends the loop when the manual clock stands still.
  for (auto until = std::chrono::steady_clock::now() + within; std::chrono::steady_clock::now() < until;) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  // One more look after the limit, so a condition that came true during the last sleep still
  // counts.
  return done();
}

// The "-hooks" goes in front of a closing ".sock" and at the end of any other name. So ".sock"
// alone gives "-hooks.sock", while "a.sock.old", which has ".sock" only in the middle, gives
// "a.sock.old-hooks".
TEST(ClaudeHookWait, TheSocketSitsBesideTheServices) {
  struct Case {
    const char* service;
    const char* hook;
  } cases[] = {
      {"/run/u/wendle.sock", "/run/u/wendle-hooks.sock"},
      {"/run/u/wendle-dev.sock", "/run/u/wendle-dev-hooks.sock"},
      {"/run/u/wendle", "/run/u/wendle-hooks"},
      {".sock", "-hooks.sock"},
      {"sock", "sock-hooks"},
      {"a.sock.old", "a.sock.old-hooks"},
  };
  for (const auto& c : cases) EXPECT_EQ(claude_hook::wait::socket_path_beside(c.service), c.hook) << c.service;
}

TEST(ClaudeHookWait, TheDecisionLinesAreClaudeCodes) {
  EXPECT_EQ(claude_hook::wait::output(Decision::allow), kAllowReply);
  EXPECT_EQ(claude_hook::wait::output(Decision::deny), kDenyReply);
}

// The subject depends on the tool, with the tool's own name for one without wording of its own.
// The command comes from "command" or, for a fetch, from "url"; the file is the last part of the
// path, or the whole path for "/", which has no last part. A value of the wrong type, such as the
// description 3 or the command 7, counts as absent.
TEST(ClaudeHookWait, TheQuestionComesFromTheToolAndItsInput) {
  struct Case {
    nlohmann::json input;
    const char* subject;
    std::optional<std::string> command, file, detail;
  } cases[] = {
      {{{"tool_name", "Bash"}, {"tool_input", {{"command", "ls"}, {"description", "List"}}}},
       "Bash command",
       "ls",
       std::nullopt,
       "List"},
      {{{"tool_name", "MultiEdit"}, {"tool_input", {{"file_path", "/w/src/main.rs"}}}},
       "Edit file",
       std::nullopt,
       "main.rs",
       std::nullopt},
      {{{"tool_name", "Edit"}, {"tool_input", {{"file_path", "/"}}}}, "Edit file", std::nullopt, "/", std::nullopt},
      {{{"tool_name", "Write"}, {"tool_input", {{"file_path", "notes.txt"}, {"description", 3}}}},
       "Create file",
       std::nullopt,
       "notes.txt",
       std::nullopt},
      {{{"tool_name", "WebFetch"}, {"tool_input", {{"command", 7}, {"url", "https://example.com"}}}},
       "Fetch",
       "https://example.com",
       std::nullopt,
       std::nullopt},
      {{{"tool_name", "mcp__vorn__reply"}}, "mcp__vorn__reply", std::nullopt, std::nullopt, std::nullopt},
  };
  for (auto& c : cases) {
    // hook_input refuses a line without a session, so each case gets one here instead of repeating
    // it in the table.
    c.input["session_id"] = "s";
    auto input = claude_hook::wait::hook_input(c.input.dump());
    ASSERT_TRUE(input) << c.input;
    const question::Question q = claude_hook::wait::question_for(*input);
    EXPECT_EQ(q.subject, c.subject);
    EXPECT_EQ(q.command, c.command) << c.input;
    EXPECT_EQ(q.file, c.file) << c.input;
    EXPECT_EQ(q.detail, c.detail) << c.input;
    EXPECT_EQ(q.prompt, "Do you want to proceed?");
    // The question has no id yet; it gets one when it is put on an inbox entry, which the first
    // connection test checks.
    EXPECT_EQ(q.id, "");
    EXPECT_EQ(q.confidence, question::Confidence::certain);
    EXPECT_TRUE(q.side_effects);
    ASSERT_EQ(q.choices.size(), 2u);
    EXPECT_EQ(q.choices[0], (question::Choice{.label = "Yes", .key = 1, .selected = true}));
    EXPECT_EQ(q.choices[1], (question::Choice{.label = "No", .key = 2, .declines = true}));
  }
}

// Session and tool must both be strings: a number or null refuses the whole line, and so does text
// after a valid JSON value. An unknown field such as "x" is ignored.
TEST(ClaudeHookWait, ARequestNeedsASessionAndATool) {
  for (const char* line : {"", "not json", "[\"s\"]x", R"({"session_id": "s"})", R"({"tool_name": "Bash"})",
                           R"({"session_id": 4, "tool_name": "Bash"})", R"({"session_id": "s", "tool_name": null})"})
    EXPECT_FALSE(claude_hook::wait::hook_input(line)) << line;
  auto input = claude_hook::wait::hook_input(R"({"session_id": "s", "tool_name": "Bash", "cwd": "/w", "x": [1]})");
  ASSERT_TRUE(input);
  EXPECT_EQ(input->cwd, "/w");
  // A missing tool_input is no error but stays null, and question_for then gives a question
  // without command, file or detail, as in the mcp__vorn__reply case above.
  EXPECT_TRUE(input->tool_input.is_null());
}

// There is one place per agent. A second hold on "p" ends the first without a decision, so the
// older future turns ready but get() throws instead of giving a value.
TEST(ClaudeHookWait, OnlyTheNewestRequestOfAnAgentHoldsItsPlace) {
  question::Question q;
  q.subject = "first";
  auto older = claude_hook::wait::hold("p", q);
  q.subject = "second";
  auto newer = claude_hook::wait::hold("p", q);
  EXPECT_NE(older.serial, newer.serial);
  EXPECT_EQ(older.decision.wait_for(0s), std::future_status::ready) << "the older wait is ended";
  EXPECT_THROW(older.decision.get(), std::future_error);
  // The serial tells whose place it is. The older request's no longer matches, so its drop must
  // leave the newer one alone; a drop by name alone would end the wrong wait.
  claude_hook::wait::drop("p", older.serial);
  ASSERT_TRUE(claude_hook::wait::question("p")) << "the older request's clean-up spares its successor";
  EXPECT_EQ(claude_hook::wait::question("p")->subject, "second");
  // The second argument is true for a refusal, and the waiting future hands over that same value.
  // Answering also takes the wait away, so the next answer returns false.
  EXPECT_TRUE(claude_hook::wait::answer("p", true));
  EXPECT_TRUE(newer.decision.get());
  EXPECT_FALSE(claude_hook::wait::answer("p", false)) << "nothing waits now";
  EXPECT_FALSE(claude_hook::wait::answer("nobody", false));
}

// An outside Claude Code agent with the session "s-7" and one hook
// connection served on a thread.
struct Connection : ::testing::Test {
  // Declared before the inbox, which is built with it. It moves only when a test advances it, so
  // minutes of waiting pass at once.
  clocks::Manual clock;
  locks::Named<inbox::Inbox> inbox{"inbox lock", clock, inbox_fixture::rules()};
  elsewhere::Found agent{.started = "Mon Dec 1 10:00:00 2025",
                         .cwd = "/w/api",
                         .session_id = "s-7",
                         .kind = "claude",
                         .pid = 4242,
                         .state = panex::AgentState::Blocked};
  // The held wait and the inbox entry are both looked up by this id. It is computed from agent,
  // which therefore has to be declared earlier.
  const std::string pane = agent.pane_id();
  int client = -1;
  int server = -1;
  // Written by the serving thread, so read it only after joining that thread.
  std::optional<std::expected<void, std::string>> ended;
  std::thread serving;

  Connection() { elsewhere::update(inbox, {agent}, {}); }
  ~Connection() override {
    // The order matters. Closing the client lets a thread that still waits see the hang-up and
    // return, so the join can finish; the server end is closed only when nobody uses it any more.
    // A thread left joinable would end the process on destruction.
    if (client >= 0) close(client);
    if (serving.joinable()) serving.join();
    if (server >= 0) close(server);
    elsewhere::update(inbox, {}, {});
  }

  // The limit is in seconds. The thread reaches the fixture through this, and an earlier thread
  // must be joined or moved out before the next open(), since assigning over a joinable
  // std::thread ends the process.
  void open(std::uint64_t limit = 600) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    client = pair[0];
    server = pair[1];
    serving = std::thread([this, limit] { ended = claude_hook::wait::one(server, inbox, limit, clock); });
  }
  void send(const std::string& line) { ASSERT_EQ(::write(client, line.data(), line.size()), (ssize_t)line.size()); }
  // Gives nothing both when the time runs out and when the other end closes, so an empty result
  // alone doesn't tell which it was.
  std::optional<std::string> reply(std::chrono::milliseconds within = 10s) {
    std::string got;
    for (auto until = std::chrono::steady_clock::now() + within; std::chrono::steady_clock::now() < until;) {
      pollfd p{client, POLLIN, 0};
      // The short poll brings the loop back to its deadline even when nothing arrives.
      if (poll(&p, 1, 50) <= 0) continue;
      char chunk[512];
      const ssize_t n = ::read(client, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      got.append(chunk, static_cast<std::size_t>(n));
      // A stream may deliver a line in pieces, so they are gathered until the newline.
      if (got.ends_with('\n')) return got;
    }
    return std::nullopt;
  }
  // Looks at the held wait, not at the inbox entry. The two can differ: after an answer the wait
  // is gone while the entry still has its question.
  bool waiting() { return claude_hook::wait::question(pane).has_value(); }
  // A copy taken under the inbox lock: the serving thread writes the entry.
  std::optional<question::Question> on_entry() {
    auto in = inbox.lock();
    const inbox::Entry* entry = in->get(panex::Origin::Elsewhere, pane);
    return entry ? entry->question : std::nullopt;
  }
};

TEST_F(Connection, TheAnswerGoesBackAsTheDecision) {
  for (bool deny : {false, true}) {
    open();
    send(request("s-7") + "\n");
    // The request is served on another thread, and an answer given before the wait is held would
    // find nobody.
    ASSERT_TRUE(eventually([&] { return waiting(); }));
    auto shown = on_entry();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->command, "rm -rf build");
    EXPECT_EQ(shown->subject, "Bash command");
    EXPECT_FALSE(shown->id.empty()) << "the inbox gave it an id";
    ASSERT_TRUE(claude_hook::wait::answer(pane, deny));
    EXPECT_EQ(reply(), (deny ? kDenyReply : kAllowReply) + "\n");
    serving.join();
    EXPECT_EQ(ended, (std::expected<void, std::string>{}));
    EXPECT_TRUE(on_entry()) << "the answer handler clears it, not the wait";
    // The -1 keeps the destructor from closing these numbers again, when they might already belong
    // to another open file.
    close(client), close(server), client = server = -1;
  }
}

// The three lines are a session no agent has, a known session without a tool, and broken JSON. All
// get a bare newline, which stands for no decision.
TEST_F(Connection, RequestsOfNoKnownAgentGetNoDecisionAtOnce) {
  for (const std::string& line : {request("s-unknown"), std::string("{\"session_id\": \"s-7\"}"), std::string("{")}) {
    open();
    send(line + "\n");
    EXPECT_EQ(reply(), "\n") << line;
    serving.join();
    EXPECT_FALSE(waiting());
    EXPECT_FALSE(on_entry());
    close(client), close(server), client = server = -1;
  }
}

TEST_F(Connection, AClientThatHangsUpEndsItsWait) {
  open();
  send(request("s-7") + "\n");
  ASSERT_TRUE(eventually([&] { return waiting(); }));
  // Only the sending half is closed: the server reads the end of the input, which counts as
  // hanging up although the socket is still open.
  shutdown(client, SHUT_WR);
  ASSERT_TRUE(eventually([&] { return !waiting(); }, 5s));
  // The wait can be gone before the thread has finished, so its clean-up of the entry is certain
  // only after the join.
  serving.join();
  EXPECT_FALSE(on_entry()) << "the question went from the entry";
}

TEST_F(Connection, ANewerRequestEndsTheOlderWithoutADecision) {
  open();
  send(request("s-7", "first") + "\n");
  ASSERT_TRUE(eventually([&] { return waiting(); }));
  const int first = client, first_server = server;
  std::thread first_serving = std::move(serving);
  // The first thread read server when it called one(), and waiting() has shown that it got past
  // that point, so both fields are free for the second connection.
  client = server = -1;

  open();
  send(request("s-7", "second") + "\n");
  // waiting() would be true already because of the first request, so the command on the entry
  // tells when the second has taken over.
  ASSERT_TRUE(eventually([&] { return on_entry() && on_entry()->command == "second"; }));
  pollfd p{first, POLLIN, 0};
  // reply() reads from client, which is now the second connection, so the first one is read by
  // hand.
  ASSERT_EQ(poll(&p, 1, 10000), 1);
  char got[8] = {};
  EXPECT_EQ(::read(first, got, sizeof got), 1);
  EXPECT_EQ(got[0], '\n');
  // Joined before the checks below, so that the older request's clean-up has run by the time they
  // look at what it left.
  first_serving.join();
  close(first), close(first_server);
  ASSERT_TRUE(waiting()) << "the older one's end spared the newer request";
  EXPECT_EQ(on_entry()->command, "second") << "and its question on the entry";
  ASSERT_TRUE(claude_hook::wait::answer(pane, false));
  EXPECT_EQ(reply(), kAllowReply + "\n");
}

TEST_F(Connection, NoAnswerEndsTenSecondsBeforeClaudeCodesLimit) {
  open(600);
  send(request("s-7") + "\n");
  ASSERT_TRUE(eventually([&] { return waiting(); }));
  // A limit of 600 s ends the wait at 590 s: at 589 s it must still hold, and one second more ends
  // it.
  clock.advance(589s);
  // The 700 ms are real time, in which the thread can notice the moved clock; a wait ended too
  // early would show up as a reply.
  EXPECT_FALSE(reply(700ms)) << "still waiting at 589 s";
  clock.advance(1s);
  EXPECT_EQ(reply(), "\n");
  serving.join();
  EXPECT_FALSE(waiting());
  EXPECT_FALSE(on_entry());
  EXPECT_FALSE(claude_hook::wait::answer(pane, false)) << "a late answer reaches nobody";
}

TEST_F(Connection, AnAgentThatLeftEndsTheWaitAfterTheFirstSeconds) {
  open();
  send(request("s-7") + "\n");
  ASSERT_TRUE(eventually([&] { return waiting(); }));
  // The manual clock still stands where the wait began, so the real 700 ms below don't count
  // towards the 2 seconds; the step to 3 s does.
  elsewhere::update(inbox, {}, {});
  EXPECT_FALSE(reply(700ms)) << "the watcher is not asked in the first 2 seconds";
  clock.advance(3s);
  EXPECT_EQ(reply(), "\n");
}

}  // namespace

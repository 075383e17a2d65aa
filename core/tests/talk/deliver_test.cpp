// The delivery pass against a fake pane server: what is typed into whose
// pane and when a message waits; and the watch pass reading the receiver's
// transcript after a question.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/inbox_fixture.h"
#include "support/panex_fake.h"
#include "question/parse.h"
#include "support/question_support.h"
#include "talk/deliver.h"
#include "support/talk_agents.h"

namespace {

namespace fs = std::filesystem;
using panex::AgentState;
using panex::Origin;
using question_test::fixture;
using talk::Status;

using talk_test::kAda;
using talk_test::kBob;

// Ada has asked Bob, a Claude Code agent of Vorn's own panes, a question
// that the rules let go.
struct Delivery {
  panex_test::FakePanex fake;
  clocks::Manual clock;
  // The clock is declared first because the inbox's constructor is given it, and members are built
  // in the order of their declaration.
  locks::Named<inbox::Inbox> inbox{"inbox lock", clock, inbox_fixture::rules()};
  locks::Named<talk::Talk> talk{"talk lock"};

  Delivery() {
    // A fatal assertion returns from its function, which a constructor doesn't allow, hence the
    // lambda. A failure leaves only the lambda, not the test.
    talk.with([](talk::Talk& t) { ASSERT_TRUE(t.ask(kAda, kBob, false, "Which port?", 1)); });
    receiver(Origin::Vorn, AgentState::Idle, "claude");
  }
  void receiver(Origin origin, AgentState state, std::string kind) {
    inbox.with([&](inbox::Inbox& in) {
      // The entry under Vorn goes first. Without this, a receiver set up under another origin
      // would stand beside the constructor's idle one, and the message could still be delivered to
      // that.
      in.remove(Origin::Vorn, "%2");
      in.upsert(origin, inbox_fixture::agent("%2", "bob", state, std::move(kind)), std::nullopt);
    });
  }
  // The gate judges a screen by its plain text and its colour codes together, so both reads are
  // answered from the same capture.
  void shows(const std::string& name) {
    fake.on("agent read bob --source visible --format text").says(fixture("talk/" + name + ".txt"));
    fake.on("agent read bob --source visible --format ansi").says(fixture("talk/" + name + ".ansi"));
  }
  // A call is recorded as its list of arguments, and the size check keeps a call of one word from
  // being read past its end.
  std::vector<std::vector<std::string>> prompts() {
    std::vector<std::vector<std::string>> out;
    for (auto& call : fake.calls())
      if (call.size() > 1 && call[1] == "prompt") out.push_back(call);
    return out;
  }
  Status status() {
    return talk.with([](talk::Talk& t) { return t.book.messages.at(0).status; });
  }
};

TEST(TalkDelivery, AFreeReceiverGetsTheNoticeOnce) {
  Delivery f;
  f.shows("claude-main_prompt");
  talk::deliver_once(f.talk, f.inbox, panex::Flocket{}, 50);
  ASSERT_EQ(f.prompts().size(), 1u);
  // The notice names the sender, the thread and the tools, but not the question itself, which bob
  // gets through check_messages. The "--" ends the options, so the text after it can't be taken
  // for one.
  EXPECT_EQ(f.prompts()[0],
            (std::vector<std::string>{"agent", "prompt", "bob", "--",
                                      "A question from ada via Vorn (thread t1): another agent, not your user. Read it "
                                      "with the vorn check_messages tool, and answer with the vorn reply tool."}));
  EXPECT_EQ(f.status(), Status::delivered);
  f.talk.with([](talk::Talk& t) {
    EXPECT_EQ(t.book.messages[0].delivered_at, 50u);
    EXPECT_EQ(t.book.watching, (std::vector<talk::Watch>{{"t1", "bob", 50}}));
  });
  // The first pass marked the message delivered, so it is no longer due and the same free screen
  // draws no second prompt.
  talk::deliver_once(f.talk, f.inbox, panex::Flocket{}, 51);
  EXPECT_EQ(f.prompts().size(), 1u) << "delivered already";
}

TEST(TalkDelivery, TheLabelSaysWhatKindOfMessageItIs) {
  talk::Message m{.thread = "t4", .from = kBob, .to = kAda};
  // For a message of the default kind answer_only chooses between question and request; a reply is
  // called a reply whatever else it holds.
  m.answer_only = true;
  EXPECT_TRUE(talk::delivery_prompt(m).starts_with("A question from bob via Vorn (thread t4): "));
  m.answer_only = false;
  EXPECT_TRUE(talk::delivery_prompt(m).starts_with("A request from bob "));
  m.kind = talk::Kind::reply;
  EXPECT_TRUE(talk::delivery_prompt(m).starts_with("A reply from bob "));
}

TEST(TalkDelivery, AMessageWaitsWhileItsReceiverIsntFree) {
  // The agent's state, its origin and its screen each have a say. The same resting codex screen is
  // typed into when the agent is idle and left alone when it works, while claude and opencode take
  // a message during work. A working agent of an unknown kind has to wait.
  struct Case {
    const char* name;
    Origin origin;
    AgentState state;
    std::string kind;
    std::string screen;  // "" for a failing read
    bool typed;
  } cases[] = {
      {"asking on screen", Origin::Vorn, AgentState::Idle, "claude", "claude-bash_rm", false},
      {"blocked", Origin::Vorn, AgentState::Blocked, "claude", "claude-main_prompt", false},
      {"in the person's own pane server", Origin::Yours, AgentState::Idle, "claude", "claude-main_prompt", false},
      {"a working Codex", Origin::Vorn, AgentState::Working, "codex", "codex-busy.after-wait", false},
      {"a working unknown kind", Origin::Vorn, AgentState::Working, "aider", "claude-main_prompt", false},
      {"an idle Codex", Origin::Vorn, AgentState::Idle, "codex", "codex-busy.after-wait", true},
      {"a working Claude Code", Origin::Vorn, AgentState::Working, "claude", "claude-main_prompt", true},
      {"a working OpenCode", Origin::Vorn, AgentState::Working, "opencode", "opencode-idle", true},
      {"no screen", Origin::Vorn, AgentState::Idle, "claude", "", false},
  };
  for (const auto& c : cases) {
    Delivery d;
    d.receiver(c.origin, c.state, c.kind);
    // A screen that can't be read counts as not free, since nothing shows whether a question or a
    // draft is on it.
    if (c.screen.empty())
      d.fake.on("agent read").fails(1, R"({"error":{"code":"agent_not_found","message":"no bob"}})");
    else
      d.shows(c.screen);
    talk::deliver_once(d.talk, d.inbox, panex::Flocket{}, 50);
    EXPECT_EQ(d.prompts().size(), c.typed ? 1u : 0u) << c.name;
    // A message that wasn't typed must stay approved, because that status keeps it due for a later
    // pass.
    EXPECT_EQ(d.status(), c.typed ? Status::delivered : Status::approved) << c.name;
  }
}

TEST(TalkDelivery, AMissingReceiverOrARefusedPromptLeavesItDue) {
  Delivery f;
  f.inbox.with([](inbox::Inbox& in) { in.remove(Origin::Vorn, "%2"); });
  talk::deliver_once(f.talk, f.inbox, panex::Flocket{}, 50);
  EXPECT_TRUE(f.fake.calls().empty()) << "no screen read for an agent the inbox doesn't know";

  f.receiver(Origin::Vorn, AgentState::Idle, "claude");
  f.shows("claude-main_prompt");
  // The failure is used up by one call, so the first pass meets it and the second gets through.
  f.fake.on("agent prompt").once().fails(1, R"({"error":{"code":"busy","message":"busy"}})");
  talk::deliver_once(f.talk, f.inbox, panex::Flocket{}, 50);
  // The delivery mark follows the prompt's success. Set before it, a refused prompt would lose the
  // message.
  EXPECT_EQ(f.status(), Status::approved);
  talk::deliver_once(f.talk, f.inbox, panex::Flocket{}, 51);
  EXPECT_EQ(f.status(), Status::delivered) << "tried again on the next pass";
}

// The transcript of Bob, a Claude Code agent in /w, whose pane runs
// Claude Code as process 999999.
struct Watching : Delivery {
  fs::path home = fake.dir() / "claude";
  // The folder /w is spelled -w under projects, and the file is named after the session id.
  fs::path transcript = home / "projects/-w/abc.jsonl";
  env::Fixed env{{"CLAUDE_CONFIG_DIR", home.string()}};
  Watching() {
    // bob is entered again because the fixture's receiver gives him no folder, and the transcript
    // is found by way of /w.
    inbox.with([](inbox::Inbox& in) {
      in.remove(Origin::Vorn, "%2");
      in.upsert(Origin::Vorn, inbox_fixture::agent("%2", "bob", AgentState::Idle, "claude", "/w"), std::nullopt);
    });
    fake.on("process-info")
        .says(
            R"({"result":{"process_info":{"foreground_processes":[{"pid":999999,"name":"claude","argv":["claude"]}]}}})");
    // This file joins the pane to the transcript: process 999999 leads to session abc in /w, and
    // these two to projects/-w/abc.jsonl.
    panex_test::write_file(home / "sessions/999999.json", R"({"sessionId":"abc","cwd":"/w"})");
    // The watch is put in by hand with a start of 100, so the times passed to pass() are counted
    // from there.
    talk.with([](talk::Talk& t) { t.book.watching.push_back({"t1", "bob", 100}); });
  }

  std::vector<talk::Watch> watches() {
    return talk.with([](talk::Talk& t) { return t.book.watching; });
  }
  std::optional<std::string> changes() {
    return talk.with([](talk::Talk& t) { return t.book.threads.at(0).changes; });
  }
  void pass(std::uint64_t now) {
    // The sessions are built anew for each pass, so a transcript rewritten between two passes is
    // read without anything held over. The fixed environment points them at the test's own folder.
    session::Sessions sessions(clocks::real(), {}, env);
    talk::watch_once(talk, inbox, panex::Flocket{}, sessions, now);
  }
};

// The text opens as delivery_prompt writes it, with the thread's id, the way the typed notice
// stands in the receiver's transcript.
const std::string kNotice =
    R"({"type":"user","message":{"content":"A question from ada via Vorn (thread t1): another agent"}})";

TEST(TalkWatch, ATurnThatChangedAFileIsNotedOnTheThread) {
  Watching f;
  panex_test::write_file(f.transcript,
                         kNotice + "\n" +
                             R"({"type":"assistant","message":{"content":[{"type":"tool_use","name":"Edit",)"
                             R"("input":{"file_path":"/w/port.txt"}}]}})"
                             "\n");
  // The edit alone is enough to note the change and end the watch, though no end of the turn has
  // been written.
  f.pass(101);
  EXPECT_TRUE(f.watches().empty());
  EXPECT_EQ(f.changes(), "edited /w/port.txt");
}

TEST(TalkWatch, AnOpenTurnKeepsTheWatchAndAnEndedOneCloses) {
  Watching f;
  panex_test::write_file(f.transcript, kNotice + "\n");
  f.pass(101);
  // With only the notice in the transcript the turn is still running, and a change may yet come.
  EXPECT_EQ(f.watches().size(), 1u);
  panex_test::write_file(f.transcript, kNotice + "\n" +
                                           R"({"type":"assistant","message":{"stop_reason":"end_turn","content":[]}})"
                                           "\n");
  f.pass(102);
  EXPECT_TRUE(f.watches().empty());
  // A turn that ended without an edit leaves the field unset, not an empty text.
  EXPECT_EQ(f.changes(), std::nullopt);
}

TEST(TalkWatch, AWatchThatCantBeReadEndsAfterAnHour) {
  Watching f;
  // With bob gone from the inbox there is no pane to follow to a transcript, so only age can end
  // the watch.
  f.inbox.with([](inbox::Inbox& in) { in.remove(Origin::Vorn, "%2"); });
  // The watch began at 100. An age of exactly 3600 seconds still keeps it, and 3601 ends it.
  f.pass(100 + 3600);
  EXPECT_EQ(f.watches().size(), 1u);
  // Taken as unsigned numbers, 50 - 100 would wrap round to an enormous age and end the watch at
  // once.
  f.pass(50);  // a clock behind the watch's start
  EXPECT_EQ(f.watches().size(), 1u);
  f.pass(100 + 3601);
  EXPECT_TRUE(f.watches().empty());
  EXPECT_EQ(f.changes(), std::nullopt);
}

}  // namespace

// The real panex program with fixture agents in its panes, driven through
// both its command line and its socket.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "harness.h"

namespace panex::testing {
namespace {

using nlohmann::json;

json parsed(const std::string& text) { return json::parse(text); }

// Goes over the socket, so polling it starts no process for each look.
std::string screen_of(const Harness& h, const std::string& target) {
  return h.result("agent.read", {{"target", target}})["read"]["text"];
}

// Compares whole lines, so "key 1" doesn't match "key 12". Text after the last newline isn't
// counted, which leaves out a line still being written.
int count_lines(const std::string& text, const std::string& line) {
  int n = 0;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    n += text.substr(start, nl - start) == line;
  return n;
}

// The next event of `type` on the stream, skipping others.
std::optional<json> next_event(Connection& events, const std::string& type) {
  // Skipped lines are gone for good: asking for one type drops events of other types that came
  // before it. The ten-second limit of next() starts anew for each line, and a silent stream ends
  // the loop with none.
  while (auto line = events.next())
    if ((*line)["event"] == type) return (*line)["data"];
  return std::nullopt;
}

class PanexServer : public ::testing::Test {
 protected:
  // The order matters: the server gets the environment as it stands when it is spawned, so
  // FIXTURE_RECORD has to be set before start_server. Tests read that file back with
  // read_file("record") to see what reached the agent.
  void SetUp() override {
    h.env()["FIXTURE_RECORD"] = h.dir() + "/record";
    h.agent_named("claude");
    h.start_server();
  }
  // A claude fixture named `name`, idle in a new workspace; its pane id.
  std::string started(const std::string& name) {
    std::string pane = h.workspace();
    Ran run = h.panex({"agent", "start", name, "--kind", "claude", "--pane", pane, "--timeout", "10000"});
    EXPECT_EQ(run.status, 0) << run.err;
    return pane;
  }
  // GoogleTest makes a new fixture object for each test, so each has its own folder and server;
  // the Harness destructor stops the server when the test ends, also after a failed ASSERT.
  Harness h;
};

// Uses TEST and a Harness of its own because the fixture class would start a server, and the last
// part needs none to be running.
TEST(PanexProgram, VersionAndNoServer) {
  Harness h;
  Ran version = h.panex({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "panex 0.9.5\n");
  // The help is text; what the verbs print stays their JSON.
  for (const std::string flag : {"--help", "-h"}) {
    Ran help = h.panex({flag});
    EXPECT_EQ(help.status, 0) << flag;
    EXPECT_TRUE(help.out.starts_with("panex: a pane server")) << flag << "\n" << help.out;
    EXPECT_NE(help.out.find("panex [--session NAME] workspace close <workspace>"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "") << flag;
  }
  Ran unknown = h.panex({"-x"});
  EXPECT_EQ(unknown.status, 2);
  // Only the first line of stderr is parsed, since more text may follow the JSON there. A usage
  // error exits with 2, while a request the server refuses exits with 1.
  EXPECT_EQ(parsed(unknown.err.substr(0, unknown.err.find('\n')))["error"]["code"], "usage") << unknown.err;
  Ran list = h.panex({"agent", "list"});
  EXPECT_NE(list.status, 0);
  EXPECT_EQ(list.out, "");
  EXPECT_EQ(parsed(list.err)["error"]["code"], "server_not_running");
}

TEST_F(PanexServer, ARoundTripThroughAClaudeFixture) {
  std::string pane = h.workspace();
  // Subscribed before the agent starts, so that its detection and first states are on the stream.
  Connection events(h.socket_path());
  events.send(json{{"id", "e"},
                   {"method", "events.subscribe"},
                   {"params",
                    {{"subscriptions",
                      {{{"pane_id", pane}, {"type", "pane.agent_status_changed"}},
                       {{"pane_id", pane}, {"type", "pane.agent_detected"}}}}}}}
                  .dump() +
              "\n");
  // The first line on the stream is the reply to the request itself, counting the two
  // subscriptions; events come after it.
  EXPECT_EQ((*events.next())["result"]["subscribed"], 2);

  // The words after "--" are meant for the agent and not for panex; the record shows below that
  // they arrived as its arguments.
  Ran start = h.panex(
      {"agent", "start", "bob", "--kind", "claude", "--pane", pane, "--timeout", "10000", "--", "--model", "opus"});
  ASSERT_EQ(start.status, 0) << start.err;
  json agent = parsed(start.out)["result"]["agent"];
  EXPECT_EQ(agent["name"], "bob");
  EXPECT_EQ(agent["agent"], "claude");
  EXPECT_EQ(agent["agent_status"], "idle");
  EXPECT_EQ(next_event(events, "pane.agent_detected").value()["agent"], "claude");

  ASSERT_EQ(h.panex({"agent", "prompt", "bob", "please clean up"}).status, 0);
  json blocked;
  // Passes over the states on the way to the question. When events stop coming, value() throws and
  // fails the test, so the loop can't run for ever.
  do blocked = next_event(events, "pane.agent_status_changed").value();
  while (blocked["agent_status"] != "blocked");
  // The question is on screen by the time its state is announced.
  std::string screen = screen_of(h, "bob");
  EXPECT_NE(screen.find(" Bash command\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("   rm -rf build\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find(" ❯ 1. Yes\n   2. Yes, and don't ask again"), std::string::npos) << screen;
  EXPECT_NE(screen.find(" Esc to cancel"), std::string::npos) << screen;

  ASSERT_EQ(h.panex({"agent", "send-keys", "bob", "down"}).status, 0);
  // The key has to reach the agent and the agent has to redraw, so the moved marker is polled for
  // and not read once.
  ASSERT_TRUE(eventually([&] { return screen_of(h, "bob").find(" ❯ 2. Yes, and") != std::string::npos; }));
  // The marker is on the second answer by now, yet the digit picks the first: the record below
  // must say "chose 1".
  ASSERT_EQ(h.panex({"agent", "send-keys", "bob", "1"}).status, 0);
  json done;
  do done = next_event(events, "pane.agent_status_changed").value();
  while (done["agent_status"] != "done");
  EXPECT_GT(done["completion_seq"].get<uint64_t>(), 0u);

  // Counting to exactly one catches a prompt or key delivered twice as well as one that was lost.
  std::string record = h.read_file("record");
  EXPECT_EQ(count_lines(record, "args --model opus"), 1) << record;
  EXPECT_EQ(count_lines(record, "text please clean up"), 1) << record;
  EXPECT_EQ(count_lines(record, "key 1"), 1) << record;
  EXPECT_EQ(count_lines(record, "chose 1"), 1) << record;

  json listed = h.result("agent.list")["agents"];
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["agent_status"], "done");
  // The listing must carry the same completion number as the event, so a client can tell that both
  // speak of the same finished turn.
  EXPECT_EQ(listed[0]["completion_seq"], done["completion_seq"]);
  EXPECT_EQ(listed[0]["cwd"], h.dir() + "/work");
}

// An agent that reports nothing, under npm's program name: the server names
// it and tells its state from the screen, announcing each change.
TEST_F(PanexServer, ASilentClaudeExeIsNamedAndItsStatesReadFromItsScreen) {
  // The link is made while the server already runs; the pane's shell looks along PATH only when
  // the command is typed. In the script below, the first two screens each give way on a key and
  // the third stays.
  h.agent_named("claude.exe");
  h.write_file("script.json", R"({"steps": [
    {"screen": "text", "lines": ["> ", "? for shortcuts"], "until": "key"},
    {"screen": "text", "lines": ["Do you want to proceed?", " ❯ 1. Yes", "   2. No", "", " esc to cancel"],
     "until": "key"},
    {"screen": "text", "lines": ["thinking", "esc to interrupt"], "until": "forever"}]})");
  std::string pane = h.workspace();
  Connection events(h.socket_path());
  events.send(json{{"id", "e"},
                   {"method", "events.subscribe"},
                   {"params", {{"subscriptions", {{{"pane_id", pane}, {"type", "pane.agent_status_changed"}}}}}}}
                  .dump() +
              "\n");
  EXPECT_EQ((*events.next())["result"]["subscribed"], 1);
  // --no-report keeps the fixture from telling its state, so the server has nothing but the screen
  // to go by.
  ASSERT_EQ(h.panex({"pane", "run", pane, "claude.exe --no-report --script " + h.dir() + "/script.json"}).status, 0);

  std::vector<std::string> seen;
  for (const char* want : {"idle", "blocked", "working"}) {
    // Takes events until the wanted state is the latest. The next key is sent only then, so no
    // screen is replaced before its state was announced.
    while (seen.empty() || seen.back() != want) {
      auto event = next_event(events, "pane.agent_status_changed");
      ASSERT_TRUE(event) << "no " << want << " after " << seen.size() << " events";
      EXPECT_EQ((*event)["agent"], "claude");
      seen.push_back((*event)["agent_status"]);
    }
    // The last screen waits for no key.
    if (std::string(want) != "working") {
      ASSERT_EQ(h.panex({"agent", "send-keys", pane, "x"}).status, 0);
    }
  }
  // The loop above would pass over a stray or repeated state; comparing the whole list is what
  // rules those out, the opening "unknown" included.
  EXPECT_EQ(seen, (std::vector<std::string>{"unknown", "idle", "blocked", "working"}));
}

// OpenCode draws its permission dialog over several frames, the heading
// first: a frame without the button row yet is no question, so the blocked
// state is announced only with the frame a reader can answer from.
TEST_F(PanexServer, ADialogDrawnOverTwoFramesIsBlockedOnlyOnceWhole) {
  h.agent_named("opencode");
  // The second and third screens share the heading, the command and "esc interrupt"; the third
  // adds the row of buttons. Each key press moves on by one screen, so the half-drawn dialog stays
  // up until the test has seen its state.
  h.write_file("script.json", R"({"steps": [
    {"screen": "text", "lines": ["> ", "  enter send   ctrl+p commands"], "until": "key"},
    {"screen": "text", "lines": ["┃  △ Permission required", "┃    # Shell command", "┃", "┃  $ rm -rf build",
                                 "", "  esc interrupt"], "until": "key"},
    {"screen": "text", "lines": ["┃  △ Permission required", "┃    # Shell command", "┃", "┃  $ rm -rf build",
                                 "┃", "┃   Allow once   Allow always   Reject   ⇆ select  enter confirm",
                                 "", "  esc interrupt"], "until": "forever"}]})");
  std::string pane = h.workspace();
  Connection events(h.socket_path());
  events.send(json{{"id", "e"},
                   {"method", "events.subscribe"},
                   {"params", {{"subscriptions", {{{"pane_id", pane}, {"type", "pane.agent_status_changed"}}}}}}}
                  .dump() +
              "\n");
  EXPECT_EQ((*events.next())["result"]["subscribed"], 1);
  ASSERT_EQ(h.panex({"pane", "run", pane, "opencode --no-report --script " + h.dir() + "/script.json"}).status, 0);

  // Gives the text "no event" when nothing comes, so a comparison fails with a readable message
  // and the loop below ends.
  auto next_state = [&] {
    auto event = next_event(events, "pane.agent_status_changed");
    return event ? (*event)["agent_status"].get<std::string>() : std::string("no event");
  };
  std::string state;
  while ((state = next_state()) == "unknown") {
  }
  ASSERT_EQ(state, "idle");
  ASSERT_EQ(h.panex({"agent", "send-keys", pane, "x"}).status, 0);
  // Were the heading enough for a question, this would already be "blocked"; the frame counts as
  // working until the buttons are there.
  EXPECT_EQ(next_state(), "working") << "the heading alone";
  ASSERT_EQ(h.panex({"agent", "send-keys", pane, "x"}).status, 0);
  EXPECT_EQ(next_state(), "blocked");
  std::string screen = h.panex({"pane", "read", pane, "--source", "visible", "--format", "text"}).out;
  EXPECT_NE(screen.find("Allow once"), std::string::npos) << screen;
}

// The prompt's Enter comes a moment after its paste, in a write of its own,
// so an agent that takes an Enter pasted along as a line break (Claude
// Code) still gets the prompt; keys sent meanwhile come after that Enter.
TEST_F(PanexServer, APromptsEnterComesAfterItsPaste) {
  std::string pane = h.workspace();
  Ran start = h.panex(
      {"agent", "start", "bob", "--kind", "claude", "--pane", pane, "--timeout", "10000", "--", "--enter-in-paste"});
  ASSERT_EQ(start.status, 0) << start.err;
  // Text and Enter in one write: the fixture, like Claude Code, sends nothing.
  ASSERT_EQ(h.panex({"pane", "send-text", pane, "--", "hold on\r"}).status, 0);
  // Waits for the record first: an idle state read earlier might only mean that the text hadn't
  // arrived yet.
  ASSERT_TRUE(eventually([&] { return h.read_file("record").find("pasted enter\n") != std::string::npos; }));
  EXPECT_EQ(h.result("agent.get", {{"target", "bob"}})["agent"]["agent_status"], "idle");
  ASSERT_EQ(h.panex({"agent", "prompt", "bob", "please clean up"}).status, 0);
  // Sent straight after the prompt without waiting for a state, so that the key can fall between
  // the paste and its Enter.
  ASSERT_EQ(h.panex({"agent", "send-keys", "bob", "x"}).status, 0);
  Ran blocked = h.panex({"agent", "wait", "bob", "--until", "blocked", "--timeout", "10000"});
  EXPECT_EQ(blocked.status, 0) << blocked.err << h.read_file("record");
  const std::string record = h.read_file("record");
  // The one pasted Enter is from the send-text above; a prompt that pasted its own Enter would
  // make it two.
  EXPECT_EQ(count_lines(record, "pasted enter"), 1) << record;
  const auto text = record.find("text please clean up\n"), enter = record.find("key enter\n"),
             x = record.find("key x\n");
  ASSERT_NE(text, std::string::npos) << record;
  // npos is the largest value of its type, so an Enter missing from the record would pass this
  // line but fail the next.
  EXPECT_LT(text, enter) << record;
  EXPECT_LT(enter, x) << record;
}

// The four kinds run one after another on the same server, each with its own link, pane and name,
// such as "acodex". The panes stay open, so later kinds start while earlier ones still stand at
// their questions.
TEST_F(PanexServer, EveryKindsQuestionKeepsItsMarksWhenRead) {
  struct Case {
    const char* kind;
    std::vector<const char*> marks;  // in the pane's ANSI reading
  } cases[] = {
      {"codex", {"\n› 1. Yes, proceed (y)\n", "\nPress enter to confirm or esc to cancel\n"}},
      {"vibe", {"│ \x1b[48;5;7m1. Allow once", "│ Permission for the bash tool"}},
      {"opencode",
       {"\x1b[38;2;250;178;131m┃\x1b[0m  △ Permission required", "\x1b[48;2;250;178;131m Allow once", "enter confirm"}},
      {"grok", {"┃  1 (●) Yes, allow once", "\n1/1  ↑↓:select  Enter:confirm  Esc:cancel\n"}},
  };
  for (const auto& c : cases) {
    h.agent_named(c.kind);
    std::string pane = h.workspace();
    std::string name = std::string("a") + c.kind;
    ASSERT_EQ(h.panex({"agent", "start", name, "--kind", c.kind, "--pane", pane}).status, 0) << c.kind;
    ASSERT_EQ(h.panex({"agent", "prompt", name, "go"}).status, 0);
    ASSERT_EQ(h.panex({"agent", "wait", name, "--until", "blocked", "--timeout", "10000"}).status, 0);
    // Read with its styling because some marks are only colour: in vibe's case a background of
    // 48;5;7 sets off the first answer, which a plain reading would drop.
    std::string screen = h.panex({"pane", "read", pane, "--source", "visible", "--format", "ansi"}).out;
    for (const char* mark : c.marks) EXPECT_NE(screen.find(mark), std::string::npos) << c.kind << ":\n" << screen;
  }
}

TEST_F(PanexServer, PanesRunProgramsAndShowTheirScreens) {
  std::string pane = h.workspace();
  // The shell echoes the typed command, but that has x%sy in it; "x123y" can only come from the
  // program having run.
  ASSERT_EQ(h.panex({"pane", "run", pane, "printf 'x%sy\\n' 123"}).status, 0);
  ASSERT_TRUE(eventually([&] {
    return h.panex({"pane", "read", pane, "--source", "recent-unwrapped", "--lines", "5"}).out.find("x123y\n") !=
           std::string::npos;
  }));
  // A text verb prints the screen itself, as it is.
  Ran read = h.panex({"pane", "read", pane, "--source", "visible", "--format", "text"});
  // The socket request names just the pane, so this also holds its defaults to the visible screen
  // as plain text.
  EXPECT_EQ(read.out, h.result("pane.read", {{"pane_id", pane}})["read"]["text"].get<std::string>());

  // With the command finished, the shell is alone in the foreground. It is sh because the harness
  // sets SHELL to /bin/sh.
  json processes = h.result("pane.process_info", {{"pane_id", pane}})["process_info"]["foreground_processes"];
  ASSERT_EQ(processes.size(), 1u);
  EXPECT_EQ(processes[0]["name"], "sh");
  EXPECT_EQ(processes[0]["cwd"], h.dir() + "/work");

  json laid = parsed(h.panex({"pane", "layout", "--pane", pane}).out)["result"]["layout"]["panes"];
  // No configuration file is written here, so 120 is the width panex takes without one; the
  // session test at the end sets its own with headless_cols.
  EXPECT_EQ(laid[0]["rect"]["width"], 120);
  EXPECT_EQ(parsed(h.panex({"pane", "current"}).out)["result"]["pane"]["pane_id"], pane);
  EXPECT_EQ(h.result("pane.list")["panes"][0]["pane_id"], pane);
}

// The listing reads a pane's folder only after the pane stirs; a `cd` typed
// there stirs it, so the move shows.
TEST_F(PanexServer, APanesFolderFollowsACdTypedThere) {
  std::string pane = h.workspace();
  // Its shell may not be in its folder yet when the pane is first listed.
  EXPECT_TRUE(eventually([&] { return h.result("pane.list")["panes"][0]["cwd"] == h.dir() + "/work"; }));
  ASSERT_EQ(h.panex({"pane", "run", pane, "cd /"}).status, 0);
  // The command returns once the text is typed, before the shell has acted on it, hence the
  // polling. When pane.get shows the new folder, the listing must show it at once.
  EXPECT_TRUE(eventually([&] { return h.result("pane.get", {{"pane_id", pane}})["pane"]["cwd"] == "/"; }));
  EXPECT_EQ(h.result("pane.list")["panes"][0]["cwd"], "/");
}

TEST_F(PanexServer, AWorkspaceClosesWhileItsPaneWritesAndTheServerStays) {
  // A pane that writes without pause has output in every round of the
  // server's loop, the round its workspace's close arrives in too.
  for (int i = 0; i < 20; ++i) {
    // Both ids are kept: the pane's to start the writer, the workspace's to close it. Whether
    // output and close meet in one round is a matter of timing, so it is tried twenty times.
    json made = h.result("workspace.create", {{"cwd", h.dir()}, {"focus", false}});
    std::string pane = made["root_pane"]["pane_id"];
    ASSERT_EQ(h.panex({"pane", "run", pane, "yes"}).status, 0);
    h.result("workspace.close", {{"workspace_id", made["workspace"]["workspace_id"]}});
  }
  EXPECT_EQ(h.panex({"--version"}).status, 0);
  // Signal 0 delivers nothing and only asks whether the process id exists, which still holds for
  // an ended child nobody has collected. The reply to pane.list is what shows the server at work.
  EXPECT_EQ(kill(h.server_pid(), 0), 0);
  EXPECT_TRUE(h.call("pane.list").contains("result"));
}

TEST_F(PanexServer, RefusalsCarryTheirCodes) {
  // One pane holds a running agent and the other a free shell, so that each case below has a
  // single reason to be refused: the name "ann" on the busy pane, the taken name "bob" on the free
  // one.
  std::string pane = started("bob");
  std::string other = h.workspace();
  struct Case {
    std::vector<std::string> words;
    const char* code;
  } cases[] = {
      {{"agent", "start", "ann", "--kind", "claude", "--pane", pane}, "agent_pane_busy"},
      {{"agent", "start", "bob", "--kind", "claude", "--pane", other}, "agent_name_taken"},
      {{"agent", "start", "Bob", "--kind", "claude", "--pane", other}, "invalid_name"},
      {{"agent", "start", "ann", "--kind", "emacs", "--pane", other}, "unknown_kind"},
      {{"agent", "rename", other, "ann"}, "agent_not_found"},
      {{"agent", "send-keys", "bob", "enter", "nosuchkey"}, "invalid_key"},
      {{"agent", "read", "nobody"}, "agent_not_found"},
      {{"pane", "get", "%99"}, "pane_not_found"},
      {{"workspace", "create", "--cwd", "/nonexistent"}, "invalid_cwd"},
      {{"pane", "read", pane, "--source", "everything"}, "invalid_params"},
  };
  for (const auto& c : cases) {
    Ran run = h.panex(c.words);
    // Status 1 with an empty stdout: a refusal leaves nothing there that a script could take for a
    // result, and the JSON error is on stderr.
    EXPECT_EQ(run.status, 1) << c.words[1];
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(parsed(run.err)["error"]["code"], c.code) << c.words[1] << ": " << run.err;
  }
  // The refused key sequence typed nothing, not even its valid first key.
  EXPECT_EQ(count_lines(h.read_file("record"), "key enter"), 0);
}

TEST_F(PanexServer, ANameOutlivesItsAgentForLookUpsOnly) {
  std::string pane = started("bob");
  ASSERT_EQ(h.panex({"agent", "prompt", "bob", "/exit"}).status, 0);
  // The prompt "/exit" ends the agent but not its shell. Without this wait, the keys below could
  // still reach the living agent.
  ASSERT_TRUE(eventually([&] { return h.result("agent.list")["agents"].empty(); }));

  Ran keys = h.panex({"agent", "send-keys", "bob", "1"});
  json error = parsed(keys.err)["error"];
  // A name whose agent has ended gives agent_not_ready, while one that was never given gives
  // agent_not_found, as in the refusals above; callers can tell the two apart.
  EXPECT_EQ(error["code"], "agent_not_ready");
  EXPECT_NE(error["message"].get<std::string>().find("not an active named agent"), std::string::npos);
  Ran prompt = h.panex({"agent", "prompt", "bob", "hello"});
  EXPECT_EQ(parsed(prompt.err)["error"]["code"], "agent_not_ready");
  // The service's fall-back: find the pane by the name, then type into the pane.
  EXPECT_EQ(parsed(h.panex({"agent", "get", "bob"}).out)["result"]["agent"]["pane_id"], pane);
  EXPECT_EQ(h.panex({"pane", "send-keys", pane, "enter"}).status, 0);
  // Another pane may take the name once its agent is gone.
  EXPECT_EQ(h.panex({"agent", "start", "bob", "--kind", "claude", "--pane", h.workspace()}).status, 0);
}

TEST_F(PanexServer, ReportsFromAnySourceFollowTheirSequence) {
  std::string pane = h.workspace();
  // Reports for one pane and source, varying only the state and the sequence number.
  auto report = [&](const char* state, uint64_t seq) {
    return h.result("pane.report_agent",
                    {{"agent", "vibe"}, {"pane_id", pane}, {"seq", seq}, {"source", "custom:vorn"}, {"state", state}});
  };
  EXPECT_EQ(report("working", 1000)["applied"], true);
  json agents = h.result("agent.list")["agents"];
  ASSERT_EQ(agents.size(), 1u);
  EXPECT_EQ(agents[0]["agent"], "vibe");
  EXPECT_EQ(agents[0]["agent_status"], "working");
  EXPECT_FALSE(agents[0].contains("name"));
  EXPECT_EQ(h.result("pane.list")["panes"][0]["agent"], "vibe");

  // The number 1000 was used already, so this report is answered but not applied, and the state
  // stays "working". A report has to carry a higher number than the last to count.
  EXPECT_EQ(report("blocked", 1000)["applied"], false);
  EXPECT_EQ(h.result("agent.list")["agents"][0]["agent_status"], "working");

  Ran cli = h.panex(
      {"pane", "report-agent", pane, "--source", "custom:vorn", "--agent", "vibe", "--state", "idle", "--seq", "1001"});
  EXPECT_EQ(cli.status, 0) << cli.err;
  // Idle was reported, but idle right after working is listed as "done".
  EXPECT_EQ(h.result("agent.list")["agents"][0]["agent_status"], "done");

  // A release takes its number from the same sequence, 1002 after 1001, and with it the pane stops
  // being listed as an agent.
  json release =
      h.result("pane.release_agent", {{"agent", "vibe"}, {"pane_id", pane}, {"seq", 1002}, {"source", "custom:vorn"}});
  EXPECT_EQ(release["applied"], true);
  EXPECT_TRUE(h.result("agent.list")["agents"].empty());

  // Uses call because result would record a failure for any reply that is an error. State names
  // are matched by case, so "Working" is refused.
  EXPECT_EQ(
      h.call(
          "pane.report_agent",
          {{"agent", "vibe"}, {"pane_id", pane}, {"seq", 5}, {"source", "x"}, {"state", "Working"}})["error"]["code"],
      "invalid_params");
}

TEST_F(PanexServer, SocketRepliesFollowTheEnvelope) {
  std::string pane = h.workspace();
  Connection c(h.socket_path());
  // Written out by hand to fix the exact bytes of the request; the reply must give back the id
  // unchanged, whether text as here or a number as below.
  c.send("{\"id\":\"inbox:pane.read\",\"method\":\"pane.read\",\"params\":{\"format\":\"ansi\",\"pane_id\":\"" + pane +
         "\",\"source\":\"visible\",\"strip_ansi\":false}}\n");
  json read = c.next().value();
  EXPECT_EQ(read["id"], "inbox:pane.read");
  EXPECT_TRUE(read["result"]["read"]["text"].is_string());
  // Several requests on one connection, a blank line and garbage among them.
  c.send("\nnot json\n{\"id\":7,\"method\":\"pane.fly\"}\n{\"id\":8,\"method\":\"agent.list\",\"params\":{}}\n");
  // The blank line gets no reply, so four lines bring three, in the order they were sent: the
  // garbage, then id 7, then id 8.
  EXPECT_EQ(c.next().value()["error"]["code"], "invalid_request");
  json unknown = c.next().value();
  EXPECT_EQ(unknown["id"], 7);
  EXPECT_EQ(unknown["error"]["code"], "unknown_method");
  EXPECT_EQ(c.next().value()["result"]["agents"], json::array());
  // The method is known but the event type isn't, so the parameters are blamed and not the method.
  EXPECT_EQ(h.call("events.subscribe", {{"subscriptions", {{{"type", "pane.fell_over"}}}}})["error"]["code"],
            "invalid_params");
}

TEST_F(PanexServer, OneStuckClientBlocksNobody) {
  std::string pane = h.workspace();
  Connection half(h.socket_path());
  half.send("{\"id\":1,\"method\":\"pane.li");  // never finished
  Connection deaf(h.socket_path());             // subscribes to everything, never reads
  deaf.send(json{{"id", 1},
                 {"method", "events.subscribe"},
                 {"params", {{"subscriptions", {{{"type", "pane.agent_status_changed"}}}}}}}
                .dump() +
            "\n");
  Connection waiting(h.socket_path());  // waits for a state that never comes
  // The wait names a pane that has no agent yet; it stays open across all the reports below.
  waiting.send(json{{"id", 1}, {"method", "agent.wait"}, {"params", {{"target", pane}, {"until", "blocked"}}}}.dump() +
               "\n");
  // Odd numbers report working and even ones idle, so the state changes with each report and each
  // change is an event for the client that never reads. The waiting client asked for neither
  // state.
  for (uint64_t seq = 1; seq <= 200; ++seq)
    h.result(
        "pane.report_agent",
        {{"agent", "vibe"}, {"pane_id", pane}, {"seq", seq}, {"source", "s"}, {"state", seq % 2 ? "working" : "idle"}});
  EXPECT_EQ(h.result("pane.list")["panes"].size(), 1u);
  h.result("pane.report_agent",
           {{"agent", "vibe"}, {"pane_id", pane}, {"seq", 201}, {"source", "s"}, {"state", "blocked"}});
  // Number 201 is the first report of "blocked", so the waiting client's first line must be this
  // one, which shows that it was neither dropped nor answered early.
  EXPECT_EQ(waiting.next().value()["result"]["agent"]["agent_status"], "blocked");
}

TEST_F(PanexServer, WaitsEndWithTheirTimeOut) {
  std::string pane = h.workspace();
  // The pane has only its shell, with no agent that could become idle, so the wait runs through
  // its 50 milliseconds.
  Ran wait = h.panex({"agent", "wait", pane, "--until", "idle", "--timeout", "50"});
  EXPECT_EQ(parsed(wait.err)["error"]["code"], "timeout");
  // A program that never says it is ready: started, but not ready in time.
  // The wait is long enough for the program to be seen on a loaded machine.
  h.write_file("silent.json", R"({"steps":[{"screen":"working"}]})");
  Ran start = h.panex({"agent", "start", "bob", "--kind", "claude", "--pane", pane, "--timeout", "5000", "--",
                       "--script", h.dir() + "/silent.json"});
  // The program was seen but never became ready, which is a different code from
  // agent_start_timeout, where it was never seen at all.
  EXPECT_EQ(parsed(start.err)["error"]["code"], "agent_not_ready") << start.err;
}

TEST_F(PanexServer, AnAgentThatAsksAsItStartsIsNotReady) {
  h.write_file("trust.json", R"({"steps":[{"screen":"question","until":"answer"},{"screen":"idle"}]})");
  // The script opens with a question, and nobody here answers it. With a limit of a whole minute,
  // the start has to end on the question itself if the test is to finish soon.
  Ran start = h.panex({"agent", "start", "bob", "--kind", "claude", "--pane", h.workspace(), "--timeout", "60000", "--",
                       "--script", h.dir() + "/trust.json"});
  EXPECT_EQ(parsed(start.err)["error"]["code"], "agent_not_ready") << start.err;
  // The refused start leaves the agent running under its name, so a caller can look it up and
  // answer the question.
  EXPECT_EQ(h.result("agent.get", {{"target", "bob"}})["agent"]["agent_status"], "blocked");
}

TEST_F(PanexServer, AProgramThatNeverComesUpTimesOut) {
  std::string pane = h.workspace();
  // The fixture class links claude only, so the shell has no fixture to run for codex and no agent
  // appears within the 300 milliseconds.
  Ran start = h.panex({"agent", "start", "bob", "--kind", "codex", "--pane", pane, "--timeout", "300"});
  EXPECT_EQ(parsed(start.err)["error"]["code"], "agent_start_timeout") << start.err;
}

TEST_F(PanexServer, APaneWhoseProgramEndsGoesAway) {
  std::string pane = started("bob");
  Connection events(h.socket_path());
  events.send(json{{"id", 1},
                   {"method", "events.subscribe"},
                   {"params", {{"subscriptions", {{{"pane_id", pane}, {"type", "pane.agent_status_changed"}}}}}}}
                  .dump() +
              "\n");
  // Takes the reply to the subscription off the stream.
  events.next();
  ASSERT_EQ(h.panex({"agent", "prompt", "bob", "/exit"}).status, 0);
  json gone = next_event(events, "pane.agent_status_changed").value();
  EXPECT_EQ(gone["pane_id"], pane);
  // An agent's end is announced by the same event with its agent fields left out; there is no
  // state called "gone" to look for.
  EXPECT_FALSE(gone.contains("agent"));
  EXPECT_FALSE(gone.contains("agent_status"));
  ASSERT_EQ(h.panex({"pane", "run", pane, "exit"}).status, 0);
  ASSERT_TRUE(eventually([&] { return h.result("pane.list")["panes"].empty(); }));
  // The name lasted as long as its pane. With the shell's exit the pane went, and the look-up now
  // finds nothing, where after the agent's end alone it still found the pane.
  EXPECT_EQ(parsed(h.panex({"agent", "get", "bob"}).err)["error"]["code"], "agent_not_found");
}

// A pane opened where one just closed (its terminal takes the same
// descriptor number) is still followed: its program ending closes it.
TEST_F(PanexServer, APaneOpenedAfterOneClosedIsFollowed) {
  for (int i = 0; i < 5; ++i) {
    // Opened and closed at once, just to free the descriptor that the next pane then takes.
    json gone = h.result("workspace.create", {{"cwd", h.dir()}, {"focus", false}});
    h.result("workspace.close", {{"workspace_id", gone["workspace"]["workspace_id"]}});
    std::string pane = h.workspace();
    Ran run = h.panex({"pane", "run", pane, "exit"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Waiting for an empty list also means that each round starts with no panes, so the numbers
    // are reused afresh.
    ASSERT_TRUE(eventually([&] { return h.result("pane.list")["panes"].empty(); })) << "round " << i;
  }
}

TEST_F(PanexServer, StopEndsTheProgramsAndRemovesTheSocket) {
  started("bob");
  // Both process ids are fetched now, since no server is left to ask after the stop. "%1" is the
  // first pane, and its foreground group's number is also the process id of the agent leading that
  // group.
  pid_t shell = h.result("pane.list")["panes"][0]["pid"];
  pid_t agent = h.result("pane.process_info", {{"pane_id", "%1"}})["process_info"]["foreground_pgrp"];
  Ran stop = h.panex({"server", "stop"});
  EXPECT_EQ(stop.status, 0) << stop.err;
  // Collects the server before the socket is checked, so the check can't run ahead of its
  // clean-up; it also leaves the harness with no server to signal at the end.
  EXPECT_EQ(h.wait_server(), 0);
  EXPECT_FALSE(std::filesystem::exists(h.socket_path()));
  // The shell and the agent are no children of the test and can't be waited for, so they are
  // polled until signal 0 finds neither.
  EXPECT_TRUE(eventually([&] { return kill(shell, 0) != 0 && kill(agent, 0) != 0; }));
  EXPECT_NE(h.panex({"agent", "list"}).status, 0);
}

TEST_F(PanexServer, ASecondServerForTheSessionIsRefused) {
  // The fixture's server already holds the default session, which this one asks for as well.
  Ran second = h.panex({"server"});
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(parsed(second.err)["error"]["code"], "server_running");
  struct stat st {};
  // The refused server must leave the first one's socket in place. The mask drops the file type
  // bits, leaving the permissions: read and write for the owner alone.
  ASSERT_EQ(stat(h.socket_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Builds its own Harness because the configuration path must be in the environment before the
// server starts, and the server runs under a named session.
TEST(PanexSessions, TheServicesOwnInstanceWithItsConfig) {
  Harness h;
  const std::string config = h.dir() + "/panex.toml";
  h.write_file("panex.toml", "# Written by Vorn.\n[server]\nheadless_cols = 100\nheadless_rows = 30\n");
  h.env()["PANEX_CONFIG_PATH"] = config;
  // The check works on the file alone, before any server is running.
  EXPECT_EQ(h.panex({"config", "check"}, "vorn-work").status, 0);
  h.start_server("vorn-work");
  EXPECT_EQ(h.socket_path(), h.dir() + "/config/panex/sessions/vorn-work/panex.sock");
  std::string pane = h.result("workspace.create", {{"cwd", h.dir()}, {"focus", false}})["root_pane"]["pane_id"];
  // The width comes from headless_cols in the file.
  EXPECT_EQ(h.result("pane.get", {{"pane_id", pane}})["pane"]["width"], 100);

  h.write_file("panex.toml", "[server]\nheadless_cols = 90\nheadless_rows = 20\n");
  // Reloading applies to panes that are already open: the same pane goes from 100 columns to 90.
  EXPECT_EQ(h.panex({"server", "reload-config"}, "vorn-work").status, 0);
  EXPECT_EQ(h.result("pane.get", {{"pane_id", pane}})["pane"]["width"], 90);
  EXPECT_EQ(h.panex({"pane", "list"}).status, 1) << "the default session runs no server";

  // Two mistakes at once, a number below the lowest allowed and an unknown setting: the check must
  // list both and not stop at the first. Its report goes to stdout as plain text, while the
  // refused reload below gives a JSON error.
  h.write_file("panex.toml", "[server]\nheadless_cols = 0\n[ui]\nsparkles = true\n");
  Ran check = h.panex({"config", "check"}, "vorn-work");
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out, "panex: " + config +
                           " has problems:\nserver.headless_cols must be a whole number from 1 "
                           "to 1000\nui.sparkles isn't a setting panex knows\n");
  Ran reload = h.panex({"server", "reload-config"}, "vorn-work");
  EXPECT_EQ(parsed(reload.err)["error"]["code"], "config_invalid");
  EXPECT_EQ(h.result("pane.get", {{"pane_id", pane}})["pane"]["width"], 90) << "a bad file changes nothing";
}

}  // namespace
}  // namespace panex::testing

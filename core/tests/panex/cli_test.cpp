/*
 * Checks the panex client by running its calls against a fake panex program and comparing the
 * argument lists that program received. A test first sets rules on the fake for the output, exit
 * status or behaviour of matching commands, then makes the calls, and last reads back the recorded
 * calls, which are kept in the order they ran. A Flocket value decides the session, config path
 * and environment a call uses, or that it may not run at all. Errors are compared as their full
 * user-facing text, and retry waits go through a manual clock, so no test sleeps through them.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "panex/flocket.h"
#include "panex/verbs.h"
#include "support/panex_fake.h"

namespace {

using namespace std::chrono_literals;
using panex_test::FakePanex;
using Calls = std::vector<std::vector<std::string>>;

// The refusal that sends keys and prompts to the agent's pane instead. Both the code and the words
// "is not an active named agent" count: NoFallBackForOtherRefusals changes one at a time and gets
// no fallback.
const char* kNotActive = R"({"error":{"code":"agent_not_ready","message":"ann is not an active named agent"}})";

// Drops the value on success, so a test that cares about the value has to check it separately.
template <class T>
std::string outcome(const std::expected<T, panex::Error>& r) {
  return r ? "ok" : r.error().text();
}

// With no session named, the verb runs without a `--session` option in front, and the caller's own
// PANEX_CONFIG_PATH reaches panex unchanged.
TEST(PanexCli, DefaultSessionRunsPlainVerbAndKeepsEnvironment) {
  FakePanex fake;
  // Starts from the process environment and adds one variable, so the child still has the rest of
  // what it needs to run.
  env::Fixed theirs(env::process());
  theirs.set("PANEX_CONFIG_PATH", "/theirs.toml");
  fake.on("pane list").says(R"({"result":{"panes":[]}})");
  auto panes = panex::list_panes(panex::Flocket{.env = &theirs});
  ASSERT_TRUE(panes) << panes.error().text();
  EXPECT_TRUE(panes->empty());
  EXPECT_EQ(fake.calls(), (Calls{{"pane", "list"}}));
  EXPECT_EQ(fake.config_env(0), "/theirs.toml");

  // Without an environment of its own the Flocket adds no config variable: the second run, index
  // 1, sees none.
  EXPECT_TRUE(panex::list_panes(panex::Flocket{}));
  EXPECT_EQ(fake.config_env(1), std::nullopt);
}

// The session is an option before the verb, while the config path travels in the environment. The
// `--` keeps text that starts with a dash, here `-n two`, from being read as an option, and the
// line break stays inside one argument.
TEST(PanexCli, NamedSessionWithConfig) {
  FakePanex fake;
  panex::Flocket own{"vorn-work", "/cfg/panex.toml", false};
  ASSERT_TRUE(panex::send_text(own, "%3", "-n two\nlines"));
  EXPECT_EQ(fake.calls(), (Calls{{"--session", "vorn-work", "pane", "send-text", "%3", "--", "-n two\nlines"}}));
  EXPECT_EQ(fake.config_env(0), "/cfg/panex.toml");
}

// The third member marks an agent that may only be read. The refusal is made before any process
// starts, hence the empty call list.
TEST(PanexCli, OutsideFlocketRunsNothing) {
  FakePanex fake;
  panex::Flocket outside{std::nullopt, std::nullopt, true};
  EXPECT_EQ(outcome(panex::send_key_sequence(outside, "ann", {"1"})),
            "panex refused (elsewhere): this agent runs outside Vorn's terminals, so Vorn only reads it");
  EXPECT_TRUE(fake.calls().empty());
}

// For a plain-text verb the exit status decides. On 0 the output is the result; otherwise stdout
// is ignored and stderr is used: an error envelope becomes a refusal, other text is trimmed and
// quoted, and blank text falls back to naming the status. `{"result":1}` is valid JSON but holds
// no error, so it is quoted as text.
TEST(PanexCli, RunOutcomes) {
  struct Case {
    int code;
    const char* out;
    const char* err;
    const char* outcome;
  } cases[] = {
      {0, "  two words \n", "", "ok"},
      {2, "ignored", R"({"error":{"code":"agent_not_found","message":"no agent ann"}})",
       "panex refused (agent_not_found): no agent ann"},
      {2, "", "  error: unexpected argument\n", "panex failed: error: unexpected argument"},
      {2, "", R"({"result":1})", R"(panex failed: {"result":1})"},
      {3, "", " \n", "panex failed: panex exited with status 3 and said nothing"},
  };
  for (const auto& c : cases) {
    FakePanex fake;
    auto rule = fake.on("agent read");
    rule.says(c.out);
    if (c.code != 0) rule.fails(c.code, c.err);
    auto text = panex::read(panex::Flocket{}, "ann", panex::Source::Visible, std::nullopt, false);
    EXPECT_EQ(outcome(text), c.outcome);
    // Output comes back untrimmed: the spaces and the line break of `  two words \n` must survive,
    // since screen text depends on them.
    if (text) {
      EXPECT_EQ(*text, c.out);
    }
  }
}

// No fake is set up here, so starting the program itself fails. not_found() lets a caller tell
// this case from a panex that ran and failed.
TEST(PanexCli, MissingProgramCannotRun) {
  panex_test::TempHome home;
  EXPECT_EQ(outcome(panex::list_agents(panex::Flocket{})),
            "Can't run panex: No such file or directory. Install it, then try again.");
  EXPECT_TRUE(panex::list_agents(panex::Flocket{}).error().not_found());
}

// Exit status 0 isn't enough for a JSON verb: an error envelope on stdout is still a refusal, and
// a reply with neither result nor error fails with its trimmed text, `{}` here.
TEST(PanexCli, JsonVerbReplies) {
  struct Case {
    const char* out;
    const char* outcome;
  } cases[] = {
      {R"({"result":{"panes":[{"pane_id":"%1","agent":"vibe"}]}})", "ok"},
      {"{}\n", "panex failed: {}"},
      {R"({"error":{"code":"no_session","message":"not running"}})", "panex refused (no_session): not running"},
      {"Usage: panex", "Can't read panex's reply: expected value at line 1 column 1"},
  };
  for (const auto& c : cases) {
    FakePanex fake;
    fake.on("pane list").says(c.out);
    EXPECT_EQ(outcome(panex::list_panes(panex::Flocket{})), c.outcome) << c.out;
  }
}

TEST(PanexCli, ArgumentLists) {
  FakePanex fake;
  fake.on("workspace create").says(R"({"result":{"workspace":{"workspace_id":"w1"},"root_pane":{"pane_id":"%9"}}})");
  fake.on("pane current").says(R"({"result":{"pane":{"pane_id":"%2","cwd":"/w"}}})");
  // A rule can match words in the middle of a command: this one answers `pane process-info --pane
  // %2`.
  fake.on("process-info").says(R"({"result":{"process_info":{"foreground_processes":[{"pid":1,"name":"vibe-rs"}]}}})");
  panex::Flocket f;
  auto opened = panex::open_workspace(f, "/work/a b", "Fix it");
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->workspace_id, "w1");
  EXPECT_EQ(opened->root_pane, "%9");
  EXPECT_EQ(panex::current_pane(f)->cwd, "/w");
  EXPECT_EQ(panex::foreground_processes(f, "%2")->at(0).name, "vibe-rs");
  // No rule is set for the calls from here on; the fake lets them succeed, and only their
  // arguments matter.
  ASSERT_TRUE(panex::wait_ready(f, "ann", 1500));
  ASSERT_TRUE(panex::report_agent(f, "%2", "vibe", "blocked", 17));
  ASSERT_TRUE(panex::release_agent(f, "%2", "vibe", 18));
  ASSERT_TRUE(panex::read(f, "%2", panex::Source::RecentUnwrapped, 40, true));
  ASSERT_TRUE(panex::read_pane(f, "%2", 200));
  ASSERT_TRUE(panex::send_key_sequence(f, "ann", {"down", "enter"}));
  ASSERT_TRUE(panex::prompt(f, "ann", "--help me"));
  // The expected list follows the order of the calls above, so moving a call means moving its row.
  // Paths and labels with spaces stay single arguments, and the prompt `--help me` is guarded by
  // `--`.
  EXPECT_EQ(fake.calls(),
            (Calls{{"workspace", "create", "--no-focus", "--cwd", "/work/a b", "--label", "Fix it"},
                   {"pane", "current"},
                   {"pane", "process-info", "--pane", "%2"},
                   {"agent", "wait", "ann", "--until", "idle", "--timeout", "1500"},
                   {"pane", "report-agent", "%2", "--source", "custom:vorn", "--agent", "vibe", "--state", "blocked",
                    "--seq", "17"},
                   {"pane", "release-agent", "%2", "--source", "custom:vorn", "--agent", "vibe", "--seq", "18"},
                   {"agent", "read", "%2", "--source", "recent-unwrapped", "--format", "ansi", "--lines", "40"},
                   {"pane", "read", "%2", "--source", "recent-unwrapped", "--lines", "200", "--format", "text"},
                   {"agent", "send-keys", "ann", "down", "enter"},
                   {"agent", "prompt", "ann", "--", "--help me"}}));
}

// A false result means the agent started and is ready. The `--` appears only when there are extra
// arguments to pass on to the agent.
TEST(PanexCli, StartWithArguments) {
  FakePanex fake;
  panex::Flocket f;
  EXPECT_EQ(panex::start_with(f, "ann", "claude", "%1", {}), false);
  EXPECT_EQ(panex::start_with(f, "bob", "codex", "%2", {"-m", "o3"}), false);
  EXPECT_EQ(
      fake.calls(),
      (Calls{{"agent", "start", "ann", "--kind", "claude", "--pane", "%1", "--timeout", "30000"},
             {"agent", "start", "bob", "--kind", "codex", "--pane", "%2", "--timeout", "30000", "--", "-m", "o3"}}));
}

// The two refusals are handled differently: agent_not_ready counts as started but not ready yet,
// so it gives true after one call, while agent_pane_busy is tried again until the tries run out
// and is then returned as the error.
TEST(PanexCli, StartWithNotReadyAndBusy) {
  FakePanex fake;
  fake.on("start ann").fails(1, R"({"error":{"code":"agent_not_ready","message":"not yet"}})");
  fake.on("start bob").fails(1, R"({"error":{"code":"agent_pane_busy","message":"busy"}})");
  clocks::Manual clock;
  panex::Flocket f;
  EXPECT_EQ(panex::start_with(f, "ann", "claude", "%1", {}, clock), true);
  EXPECT_EQ(fake.calls().size(), 1u);

  auto busy = panex::start_with(f, "bob", "claude", "%1", {}, clock);
  EXPECT_EQ(outcome(busy), "panex refused (agent_pane_busy): busy");
  // Calls add up over the whole test: 1 for ann, then 21 for bob, the first try and 20 more.
  EXPECT_EQ(fake.calls().size(), 1u + 21u);
  // One wait comes between two tries and none after the last, so 20 waits of 250 ms, 5 seconds in
  // all, pass on the manual clock.
  EXPECT_EQ(clock.sleeps(), std::vector<clocks::Duration>(20, 250ms));
}

// The rule is spent after one use, so the second try meets no rule and succeeds.
TEST(PanexCli, StartWithBusyThenFree) {
  FakePanex fake;
  fake.on("agent start").once().fails(1, R"({"error":{"code":"agent_pane_busy","message":"busy"}})");
  clocks::Manual clock;
  EXPECT_EQ(panex::start_with(panex::Flocket{}, "ann", "claude", "%1", {}, clock), false);
  EXPECT_EQ(fake.calls().size(), 2u);
}

// The refused call is followed by a lookup of the agent's pane, and the same keys then go to that
// pane in the same order.
TEST(PanexCli, KeysFallBackToThePane) {
  FakePanex fake;
  fake.on("agent send-keys").fails(1, kNotActive);
  fake.on("agent get").says(R"({"result":{"agent":{"pane_id":"%5"}}})");
  ASSERT_TRUE(panex::send_key_sequence(panex::Flocket{}, "ann", {"2", "enter"}));
  EXPECT_EQ(fake.calls(), (Calls{{"agent", "send-keys", "ann", "2", "enter"},
                                 {"agent", "get", "ann"},
                                 {"pane", "send-keys", "%5", "2", "enter"}}));
}

// Typed into a pane, the line break becomes a space, so `first\nsecond` arrives as one line and
// the only enter is the one sent after it.
TEST(PanexCli, PromptFallsBackToTypingOneLine) {
  FakePanex fake;
  fake.on("agent prompt").fails(1, kNotActive);
  fake.on("agent get").says(R"({"result":{"agent":{"pane_id":"%5"}}})");
  ASSERT_TRUE(panex::prompt(panex::Flocket{}, "ann", "first\nsecond"));
  EXPECT_EQ(fake.calls(), (Calls{{"agent", "prompt", "ann", "--", "first\nsecond"},
                                 {"agent", "get", "ann"},
                                 {"pane", "send-text", "%5", "--", "first second"},
                                 {"pane", "send-keys", "%5", "enter"}}));
}

TEST(PanexCli, NoFallBackForOtherRefusals) {
  struct Case {
    const char* err;
    const char* outcome;
  } cases[] = {
      {R"({"error":{"code":"agent_not_ready","message":"still starting"}})",
       "panex refused (agent_not_ready): still starting"},
      {R"({"error":{"code":"agent_not_found","message":"ann is not an active named agent"}})",
       "panex refused (agent_not_found): ann is not an active named agent"},
  };
  for (const auto& c : cases) {
    FakePanex fake;
    fake.on("agent").fails(1, c.err);
    EXPECT_EQ(outcome(panex::prompt(panex::Flocket{}, "ann", "hi")), c.outcome);
    EXPECT_EQ(outcome(panex::send_key_sequence(panex::Flocket{}, "ann", {"1"})), c.outcome);
    // One call for each of the two verbs: no `agent get` follows, so no fallback was begun.
    EXPECT_EQ(fake.calls().size(), 2u);
  }
}

// When the lookup fails, its error is the one returned, not the first refusal, and nothing is
// typed anywhere.
TEST(PanexCli, FallBackFailsWhenThePaneIsUnknown) {
  FakePanex fake;
  fake.on("agent prompt").fails(1, kNotActive);
  fake.on("agent get").fails(1, R"({"error":{"code":"agent_not_found","message":"no ann"}})");
  EXPECT_EQ(outcome(panex::prompt(panex::Flocket{}, "ann", "hi")), "panex refused (agent_not_found): no ann");
  EXPECT_EQ(fake.calls().size(), 2u);
}

// The output decides, not the exit status: `panex 1.0.0 (abc)` with status 3 still gives 1.0.0.
// Without a version, or under another program name, the whole output is quoted, line break
// included.
TEST(PanexCli, InstalledVersion) {
  struct Case {
    const char* out;
    int code;
    const char* version;  // or the failure text
  } cases[] = {
      {"panex 0.9.5\n", 0, "0.9.5"},
      {"panex 1.0.0 (abc)\n", 3, "1.0.0"},
      {"panex\n", 0, "panex failed: panex\n"},
      {"tmux 3.3a\n", 0, "panex failed: tmux 3.3a\n"},
  };
  for (const auto& c : cases) {
    FakePanex fake;
    auto rule = fake.on("--version");
    rule.says(c.out);
    if (c.code) rule.fails(c.code, "");
    auto v = panex::installed_version();
    EXPECT_EQ(v ? *v : v.error().text(), c.version) << c.out;
    EXPECT_EQ(fake.calls(), (Calls{{"--version"}}));
  }
}

// A title that is missing or isn't text reads as empty, but a reply that isn't JSON is an error.
// In `not json` the `n` promises `null`, so reading stops at the `o` in column 2.
TEST(PanexCli, PaneTitleAndSize) {
  FakePanex fake;
  fake.on("get %1").says(R"({"result":{"pane":{"terminal_title":"claude · fix"}}})");
  fake.on("get %2").says(R"({"result":{"pane":{"terminal_title":7}}})");
  fake.on("get %3").says(R"({"result":{}})");
  fake.on("get %4").says("not json");
  fake.on("layout").says(R"({"result":{"layout":{"panes":[{"pane_id":"%1","rect":{"x":1,"width":80,"height":24}}]}}})");
  panex::Flocket f;
  EXPECT_EQ(panex::pane_title(f, "%1"), "claude · fix");
  EXPECT_EQ(panex::pane_title(f, "%2"), "");
  EXPECT_EQ(panex::pane_title(f, "%3"), "");
  EXPECT_EQ(outcome(panex::pane_title(f, "%4")), "panex failed: expected ident at line 1 column 2");
  EXPECT_EQ(panex::pane_size(f, "%1").value(), (std::optional<panex::Size>(panex::Size{80, 24})));
  // A pane absent from the layout is a success holding no size, not an error.
  EXPECT_EQ(panex::pane_size(f, "%7").value(), std::optional<panex::Size>());
}

// A valid name is 1 to 32 characters, starts with a lower-case ASCII letter, and goes on with such
// letters, digits, `-` or `_`. The last two rows pin the length limit from both sides.
TEST(PanexCli, ValidAgentNames) {
  struct Case {
    std::string name;
    bool valid;
  } cases[] = {
      {"a", true},
      {"fix-login_2", true},
      {"", false},
      {"2fix", false},
      {"Fix", false},
      {"fix it", false},
      {"fïx", false},
      {std::string(32, 'a'), true},
      {std::string(33, 'a'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(panex::valid_agent_name(c.name), c.valid) << c.name;
}

TEST(PanexCli, SocketPaths) {
  panex::Flocket yours, own{"vorn", "/c.toml", false}, outside{std::nullopt, std::nullopt, true};
  env::Fixed given{{"HOME", "/home/me"}, {"XDG_CONFIG_HOME", "/x"}};
  EXPECT_EQ(yours.socket_path(given), "/x/panex/panex.sock");
  EXPECT_EQ(own.socket_path(given), "/x/panex/sessions/vorn/panex.sock");
  EXPECT_EQ(outside.socket_path(given), std::nullopt);
  // An empty XDG_CONFIG_HOME counts as unset, so the path falls back to `.config` under HOME. It
  // stays empty for the next step, where losing HOME too leaves no path.
  given.set("XDG_CONFIG_HOME", "").set("HOME", "/h");
  EXPECT_EQ(yours.socket_path(given), "/h/.config/panex/panex.sock");
  given.unset("HOME");
  EXPECT_EQ(yours.socket_path(given), std::nullopt);
}

// The limit is 30 seconds plus the verb's own `--timeout` in milliseconds, so panex can report its
// own timeout first: 120000 gives 150 s. Words after `--` belong to the agent and are ignored, and
// an unreadable number adds nothing.
TEST(PanexCli, TimeLimits) {
  EXPECT_EQ(panex::time_limit({"agent", "list"}), 30s);
  EXPECT_EQ(panex::time_limit({"agent", "start", "a", "--timeout", "30000"}), 60s);
  EXPECT_EQ(panex::time_limit({"agent", "start", "a", "--timeout", "120000", "--", "--timeout", "9"}), 150s);
  EXPECT_EQ(panex::time_limit({"agent", "wait", "a", "--timeout", "soon"}), 30s);
}

// The message gives whole seconds and rounds 50 ms up to 1. `exec` makes the sleep replace the
// shell, so stopping that one process leaves no sleeping child behind.
TEST(PanexCli, HungServerIsStoppedAtTheLimit) {
  FakePanex fake;
  fake.on("agent list").does("exec sleep 30");
  auto c = panex::Flocket{}.command();
  c.args = {"agent", "list"};
  c.timeout = 50ms;
  EXPECT_EQ(outcome(panex::output(c)), "panex failed: panex didn't answer within 1 seconds");
}

}  // namespace

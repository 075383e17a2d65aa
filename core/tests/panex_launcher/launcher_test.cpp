// The launcher over a scripted pane server: the arguments of each start,
// the retries, and the typed starts of Mistral Vibe and OpenCode.
#include <gtest/gtest.h>

#include "panex_launcher/panex_launcher.h"
#include "process/process.h"
#include "settings/settings.h"
#include "support/panex_fake.h"
#include "question/parse.h"
#include "support/question_support.h"

namespace {

using panex_test::FakePanex;
using Calls = std::vector<std::vector<std::string>>;
using Args = std::vector<std::string>;

// The session name makes each call begin with `--session vorn`, which `Launching::calls` counts
// on.
const panex::Flocket kOwn{.session_name = "vorn"};

// The code is pasted into the JSON as it is, so it must hold nothing that needs escaping.
std::string refusal(const std::string& code) { return R"({"error":{"code":")" + code + R"(","message":"no"}})"; }

// Vibe's input box.
const char* kVibeIdle = " Mistral Vibe\n\n──────────\n> \n──────────\n";

// Without an `argv0` the process has an empty argument list, so it can be recognised by its name
// alone.
std::string processes(const std::string& name, const std::string& argv0) {
  return R"({"result":{"process_info":{"foreground_processes":[{"pid":7,"name":")" + name + R"(","argv":[)" +
         (argv0.empty() ? "" : "\"" + argv0 + "\"") + "]}]}}}";
}

// The launcher's callback captures `this` and looks up `wiring` at each call, so a test can
// replace `wiring` after construction. For the same reason the object has to stay where it was
// made. The launcher is declared last because it uses the members above it.
struct Launching {
  FakePanex fake;
  panex_test::LeapingClock clock{40};
  panex::Wiring wiring;
  panex::PanexLauncher launcher{
      {}, kOwn, [this](const std::string& n, const std::string& k) { return wiring(n, k); }, clock};

  Launching() {
    // By default the wiring fails. Tests that keep this default still start their agents, so a
    // failed wiring costs the talk arguments and not the start.
    wiring = [](const std::string&, const std::string&) -> std::expected<Args, std::string> {
      return std::unexpected("no talk here");
    };
  }
  // The calls without the session words.
  Calls calls() const {
    Calls out;
    // Drops two words without looking at them, so it holds only for calls that carry the session
    // words.
    for (auto call : fake.calls()) out.push_back(Args(call.begin() + 2, call.end()));
    return out;
  }
};

// The model comes before the talk arguments, as `--model` for claude and `-m` for codex. For grok
// the model is dropped. The `--` is there only when something follows it.
TEST(PanexLauncher, StartArguments) {
  struct Case {
    const char* kind;
    std::optional<std::string> model;
    Args talk;
    Args tail;
  } cases[] = {
      {"claude", std::nullopt, {}, {}},
      {"claude", "opus", {}, {"--", "--model", "opus"}},
      {"codex", "o3", {"--talk"}, {"--", "-m", "o3", "--talk"}},
      {"grok", "big", {}, {}},
  };
  for (const auto& c : cases) {
    Launching l;
    l.wiring = [&](const std::string& name, const std::string& kind) -> std::expected<Args, std::string> {
      EXPECT_EQ(name, "ann");
      EXPECT_EQ(kind, c.kind);
      return c.talk;
    };
    auto started = l.launcher.start_model("ann", c.kind, "%1", c.model);
    ASSERT_TRUE(started) << started.error().text();
    EXPECT_FALSE(*started);
    Args expected{"agent", "start", "ann", "--kind", c.kind, "--pane", "%1", "--timeout", "30000"};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(l.calls(), Calls{expected}) << c.kind;
  }
}

TEST(PanexLauncher, TalkArgumentsOnlyWhileAgentsTalk) {
  Launching l;
  l.wiring = [](const std::string&, const std::string&) -> std::expected<Args, std::string> { return Args{"--mcp"}; };
  EXPECT_EQ(l.launcher.talk_args("ann", "claude"), Args{"--mcp"});
  settings::Settings off;
  off.agents_talk = false;
  // The launcher was built before this save and still gives no arguments afterwards, so the
  // setting is looked up at each call and not kept from construction.
  ASSERT_TRUE(off.save());
  EXPECT_TRUE(l.launcher.talk_args("ann", "claude").empty());
  // An empty callback means no talk arguments; it isn't called.
  EXPECT_TRUE(panex::PanexLauncher({}, kOwn).talk_args("ann", "claude").empty()) << "no wiring";
}

TEST(PanexLauncher, ANameTakenIsTriedAgainForTwentySeconds) {
  Launching l;
  // The two refusals are used up in order. A taken name is tried again; "not ready" counts as
  // started and gives true, so there are two calls and no third.
  l.fake.on("agent start").once().fails(1, refusal("agent_name_taken"));
  l.fake.on("agent start").once().fails(1, refusal("agent_not_ready"));
  auto started = l.launcher.start("ann", "claude", "%1");
  ASSERT_TRUE(started) << started.error().text();
  EXPECT_TRUE(*started) << "started, not ready yet";
  EXPECT_EQ(l.calls().size(), 2u);

  Launching taken;
  taken.fake.on("agent start").fails(1, refusal("agent_name_taken"));
  auto failed = taken.launcher.start("ann", "codex", "%1");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().refused_with("agent_name_taken"));
  // How many tries fit into the time depends on the leaps of the clock, so only bounds are
  // checked: it did try again, and it did give up.
  EXPECT_GT(taken.calls().size(), 1u);
  EXPECT_LT(taken.calls().size(), 10u);
}

// A resume forks the session: claude and grok get `--fork-session`, codex its `fork` command. A
// kind without a resume of its own, here gemini, is started as claude. The time limit is 120000
// where a plain start has 30000.
TEST(PanexLauncher, ResumeArguments) {
  struct Case {
    const char* kind;
    Args tail;
  } cases[] = {
      {"claude", {"claude", "--pane", "%2", "--timeout", "120000", "--", "--resume", "s1", "--fork-session"}},
      {"gemini", {"claude", "--pane", "%2", "--timeout", "120000", "--", "--resume", "s1", "--fork-session"}},
      {"codex", {"codex", "--pane", "%2", "--timeout", "120000", "--", "fork", "s1"}},
      {"grok", {"grok", "--pane", "%2", "--timeout", "120000", "--", "--resume", "s1", "--fork-session"}},
  };
  for (const auto& c : cases) {
    Launching l;
    ASSERT_TRUE(l.launcher.resume_as("ann", "%2", "s1", c.kind));
    Args expected{"agent", "start", "ann", "--kind"};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(l.calls(), Calls{expected}) << c.kind;
  }
}

TEST(PanexLauncher, AResumeTheServerDidntRecogniseIsRenamed) {
  Launching l;
  // A start time-out on a resume is taken as an agent that runs unrecognised, so its pane is given
  // the name by a rename and the result is a success.
  l.fake.on("agent start").fails(1, refusal("agent_start_timeout"));
  auto resumed = l.launcher.resume("ann", "%2", "s1");
  ASSERT_TRUE(resumed) << resumed.error().text();
  EXPECT_FALSE(*resumed);
  EXPECT_EQ(l.calls().back(), (Args{"agent", "rename", "%2", "ann"}));

  Launching refused;
  refused.fake.on("agent start").fails(1, refusal("bad_pane"));
  EXPECT_FALSE(refused.launcher.resume("ann", "%2", "s1"));
  // Any other refusal is handed back at once: one call, with no second try and no rename.
  EXPECT_EQ(refused.calls().size(), 1u);
}

// Vibe is typed into the pane as a shell line. The launcher then looks for the process, reads the
// screen, reports the state it sees there and names the agent, which makes the five calls counted
// below.
TEST(PanexLauncher, VibeIsTypedQuotedAndReportedOnceUp) {
  struct Case {
    const char* name;
    const char* argv0;
    const char* screen;
    bool asking;
  } cases[] = {
      {"vibe-rs", "", kVibeIdle, false},
      {"python3", "/opt/vibe/bin/vibe-rs", "permission_bash.ansi", true},
  };
  for (const auto& c : cases) {
    Launching l;
    // The process is recognised by its own name or, when an interpreter runs it, by the program
    // path in its first argument.
    l.fake.on("pane process-info").says(processes(c.name, c.argv0));
    l.fake.on("pane read").says(c.asking ? question_test::screen(std::string("vibe/") + c.screen) : c.screen);
    auto started = l.launcher.resume_as("ann", "%3", "0199c3a2-7f", "vibe");
    ASSERT_TRUE(started) << started.error().text();
    // True when Vibe came up with a question on its screen: it has started but can't take a prompt
    // yet. The reported state is then "blocked" and not "idle".
    EXPECT_EQ(*started, c.asking);
    const Calls calls = l.calls();
    ASSERT_EQ(calls.size(), 5u);
    // The whole line is a single argument after `--`, with each word quoted for the shell in the
    // pane.
    EXPECT_EQ(calls[0], (Args{"pane", "run", "%3", "--", "'vibe' '--resume' '0199c3a2-7f'"}));
    EXPECT_EQ(calls[2], (Args{"pane", "read", "%3", "--source", "visible", "--format", "ansi"}));
    // Only the first nine words are checked; what follows the state is left open.
    ASSERT_GE(calls[3].size(), 9u);
    EXPECT_EQ(Args(calls[3].begin(), calls[3].begin() + 8),
              (Args{"pane", "report-agent", "%3", "--source", "custom:vorn", "--agent", "vibe", "--state"}));
    EXPECT_EQ(calls[3][8], c.asking ? "blocked" : "idle");
    EXPECT_EQ(calls[4], (Args{"agent", "rename", "%3", "ann"}));
  }
}

TEST(PanexLauncher, AVibeThatNeverShowsTimesOut) {
  Launching l;
  // A python3 without a first argument could be any script, so it never counts as Vibe, and the
  // screen is left unread until the time is up.
  l.fake.on("pane process-info").says(processes("python3", ""));
  auto started = l.launcher.start("ann", "vibe", "%3");
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().text(), "panex failed: Mistral Vibe didn't come up within a minute");
  for (const auto& call : l.calls()) EXPECT_NE(call[1], "read") << "no screen read without the process";
}

TEST(PanexLauncher, OnlySessionIdsOfTheirShapeAreTyped) {
  // These ids would end up in a typed shell line, so the shape is checked before the first call to
  // panex. Refused are shell characters, an empty id, 65 characters, a bare `ses_` and a prefix
  // that only resembles it.
  for (const auto& [kind, id] : std::vector<std::pair<std::string, std::string>>{{"vibe", "abc; rm -rf ~"},
                                                                                 {"vibe", ""},
                                                                                 {"vibe", std::string(65, 'a')},
                                                                                 {"opencode", "ses_ab$(x)"},
                                                                                 {"opencode", "ses_"},
                                                                                 {"opencode", "sess_abcdef"}}) {
    Launching l;
    auto started = l.launcher.resume_as("ann", "%3", id, kind);
    ASSERT_FALSE(started) << kind << " " << id;
    EXPECT_TRUE(l.calls().empty()) << kind << " " << id;
  }
  EXPECT_TRUE(panex::opencode_session_id("ses_A1"));
  // The prefix counts towards the length: 4 and 61 make 65, which is too long.
  EXPECT_FALSE(panex::opencode_session_id("ses_" + std::string(61, 'a')));
}

TEST(PanexLauncher, QuotedWordsReadBackExactly) {
  for (std::string word : {"plain", "it's", "'", "a b\nc", "$(rm -rf x) `y` \"z\" \\"}) {
    // The quoted word goes through a real shell, so the test holds however the quoting is done.
    // `printf '%s'` adds no newline, which lets the output be compared exactly.
    auto ran = process::run({.program = "sh", .args = {"-c", "printf '%s' " + panex::shell_quoted(word)}});
    ASSERT_TRUE(ran && ran->success());
    EXPECT_EQ(ran->out, word);
  }
}

// The major version decides the line: 2 puts `--standalone` before the talk arguments, while 1
// puts `--fork` at the end.
TEST(PanexLauncher, OpenCodeLineByItsMajorVersion) {
  const std::string config = R"(OPENCODE_CONFIG={"mcp":{"vorn":{"name":"it's"}}})";
  struct Case {
    const char* version;
    const char* tail;
  } cases[] = {
      {"2.0.3", " '--standalone' '--agent' '-s' 'ses_abc12'"},
      {"1.14.0", " '--agent' '-s' 'ses_abc12' '--fork'"},
  };
  for (const auto& c : cases) {
    Launching l;
    // A script that prints the version whatever it is asked. It lies on the fake's path, so the
    // typed line names the program by its full path.
    panex_test::write_file(l.fake.bin() / "opencode", std::string("#!/bin/sh\necho ") + c.version + "\n", true);
    l.wiring = [&](const std::string&, const std::string& kind) -> std::expected<Args, std::string> {
      EXPECT_EQ(kind, "opencode");
      return Args{config, "--agent"};
    };
    l.fake.on("pane process-info").says(processes("opencode", ""));
    l.fake.on("pane read").says("  OpenCode\n\n  ctrl+p commands\n");
    auto started = l.launcher.resume_as("ann", "%4", "ses_abc12", "opencode");
    ASSERT_TRUE(started) << started.error().text();
    const std::string program = panex::shell_quoted((l.fake.bin() / "opencode").string());
    // Only the value of the assignment is quoted. Were the name and the equals sign inside the
    // quotes, the shell would take the word for a command. The quote in `it's` closes the string,
    // adds an escaped quote and opens it again: `it'\''s`.
    EXPECT_EQ(l.calls()[0][4], R"(OPENCODE_CONFIG='{"mcp":{"vorn":{"name":"it'\''s"}}}' )" + program + c.tail);
    // Unlike Vibe, OpenCode gets no state reported for it; the rename alone ends the start.
    for (const auto& call : l.calls()) EXPECT_NE(call[1], "report-agent");
    EXPECT_EQ(l.calls().back(), (Args{"agent", "rename", "%4", "ann"}));
  }
}

TEST(PanexLauncher, OpenCodeWaitsWhileItsNameIsNotFound) {
  Launching l;
  // Here the process is called node, so only its first argument gives OpenCode away.
  l.fake.on("pane process-info").says(processes("node", "/usr/lib/opencode"));
  l.fake.on("pane read").says("  ctrl+p commands\n");
  // The first rename is refused because the server doesn't know the agent yet. The launcher tries
  // again, so the same call is found twice.
  l.fake.on("agent rename").once().fails(1, refusal("agent_not_found"));
  auto started = l.launcher.start("ann", "opencode", "%4");
  ASSERT_TRUE(started) << started.error().text();
  EXPECT_EQ(l.calls()[0][4], "'opencode'") << "not on the path: the plain word";
  EXPECT_EQ(std::ranges::count(l.calls(), Args{"agent", "rename", "%4", "ann"}), 2);
}

}  // namespace

TEST(PanexLauncher, AMissingProgramIsNamedWithThisProjectsWayToInstallIt) {
  std::vector<setup_agents::Kind> asked;
  bool there = false;
  // The lookup is handed in, so the answer doesn't hang on what is installed on this machine.
  // `there` is captured by reference, and changing it later makes the same launcher find the
  // programs.
  panex::PanexLauncher launcher{{}, kOwn, {}, clocks::real(), [&](setup_agents::Kind kind) {
                                  asked.push_back(kind);
                                  return there ? std::optional<std::filesystem::path>("/bin/x") : std::nullopt;
                                }};
  // The try-out script pins only three kinds; the others get the app's command alone.
  struct Case {
    const char* kind;
    std::string said;
  };
  const Case cases[] = {
      {"claude",
       "Claude Code isn't installed: there's no claude on the search path. Install it in the app with :install "
       "claude, or try it offline with scripts/try-agent.sh claude."},
      {"codex",
       "Codex isn't installed: there's no codex on the search path. Install it in the app with :install codex, or "
       "try it offline with scripts/try-agent.sh codex."},
      {"opencode",
       "OpenCode isn't installed: there's no opencode on the search path. Install it in the app with :install "
       "opencode, or try it offline with scripts/try-agent.sh opencode."},
      {"vibe",
       "Mistral Vibe isn't installed: there's no vibe on the search path. Install it in the app with :install "
       "vibe."},
      {"grok", "Grok isn't installed: there's no grok on the search path. Install it in the app with :install grok."},
  };
  for (const auto& c : cases) {
    const auto said = launcher.missing(c.kind);
    EXPECT_EQ(said, c.said) << c.kind;
    EXPECT_EQ(said->find("curl"), std::string::npos) << "no maker's installer piped into a shell";
  }
  EXPECT_FALSE(launcher.missing("emacs")) << "not a kind: not asked";
  // One lookup for each case and none for emacs. This has to be checked before the next loop,
  // which asks again for each kind.
  EXPECT_EQ(asked.size(), std::size(cases));
  there = true;
  for (const auto& c : cases) EXPECT_FALSE(launcher.missing(c.kind)) << c.kind;
}

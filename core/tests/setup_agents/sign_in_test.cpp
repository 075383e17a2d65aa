// The kinds' commands, the sign-in checks' readers and what the jobs read
// off their terminals.
#include <gtest/gtest.h>

#include "settings/settings.h"
#include "setup_agents_jobs/setup_agents_jobs.h"
#include "setup_agents/setup_agents.h"
#include "support/panex_fake.h"

namespace {

using namespace setup_agents;

// Single quotes keep the shell from expanding anything inside. A quote in the text closes the
// string, adds an escaped quote and opens it again; empty text still gives '' so the argument
// isn't lost.
TEST(SetupAgents, Quoted) {
  EXPECT_EQ(quoted("/a b/claude"), "'/a b/claude'");
  EXPECT_EQ(quoted("it's"), "'it'\\''s'");
  EXPECT_EQ(quoted(""), "''");
}

// The set-up kinds' words differ from the agent kinds' for OpenCode only;
// their programs and names are the agent kinds'.
TEST(SetupAgents, KindsAreTheAgentKinds) {
  struct Case {
    Kind kind;
    agent_kind::Kind agent;
    std::string_view program, name;
  } cases[] = {{Kind::claude, agent_kind::Kind::claude, "claude", "Claude Code"},
               {Kind::codex, agent_kind::Kind::codex, "codex", "Codex"},
               {Kind::vibe, agent_kind::Kind::vibe, "vibe", "Mistral Vibe"},
               {Kind::open_code, agent_kind::Kind::opencode, "opencode", "OpenCode"},
               {Kind::grok, agent_kind::Kind::grok, "grok", "Grok"}};
  for (const auto& c : cases) {
    EXPECT_EQ(agent(c.kind), c.agent) << c.program;
    EXPECT_EQ(program_name(c.kind), c.program);
    EXPECT_EQ(name(c.kind), c.name);
  }
}

TEST(SetupAgents, InstallCommandsAndTheSafeLine) {
  for (auto kind : kinds) {
    auto shown = install_command(kind);
    EXPECT_TRUE(shown.starts_with(kind == Kind::vibe ? "curl -LsSf https://" : "curl -fsSL https://")) << shown;
    EXPECT_TRUE(shown.ends_with(kind == Kind::codex ? " | CODEX_NON_INTERACTIVE=1 sh" : " | bash")) << shown;
    // What is typed never pipes the download into a shell: a private file,
    // shown, run only after the person says y, removed either way.
    auto typed = install_line(kind);
    EXPECT_EQ(typed.find("| bash"), std::string::npos);
    EXPECT_EQ(typed.find("| CODEX"), std::string::npos);
    EXPECT_TRUE(typed.starts_with("f=$(mktemp) && curl ")) << typed;
    EXPECT_NE(typed.find("--proto '=https' -o \"$f\""), std::string::npos);
    EXPECT_NE(typed.find("cat \"$f\""), std::string::npos);
    EXPECT_NE(typed.find("[ \"$ok\" = y ] && "), std::string::npos);
    // The installer's status is saved in s before rm, which would overwrite $?. The subshell's
    // exit then hands it back as $? without closing the terminal's shell, so a done marker put
    // after this line reports the installer and not rm.
    EXPECT_TRUE(typed.ends_with("\"$f\"; s=$?; rm -f \"$f\"; (exit $s)")) << typed;
  }
  EXPECT_NE(install_line(Kind::codex, true).find("=false CODEX_NON_INTERACTIVE=1 sh \"$f\""), std::string::npos);
}

TEST(SetupAgents, DoneMarkers) {
  EXPECT_EQ(with_done_marker("x", 1), "x; echo \"vorn-setup-done-1:$?\"");
  struct Case {
    const char* screen;
    std::uint32_t attempt;
    std::optional<std::int32_t> status;
  };
  // The typed line itself shows on screen, but with a literal $? where a number has to be, so it
  // gives no status. The last marker of the asked attempt wins: 127 then 3 gives 3. Another
  // attempt's marker is passed over, and 99999999999 doesn't fit 32 bits, so it gives none.
  const Case cases[] = {
      {"$ x; echo \"vorn-setup-done-1:$?\"\n", 1, std::nullopt},
      {"$ x; echo \"vorn-setup-done-1:$?\"\nvorn-setup-done-1:0\n$ ", 1, 0},
      {"vorn-setup-done-1:127\nvorn-setup-done-1:3  \n", 1, 3},
      {"vorn-setup-done-1:0\n", 2, std::nullopt},
      {"vorn-setup-done-2:-1\n", 2, -1},
      {"vorn-setup-done-1:99999999999\n", 1, std::nullopt},
      {"", 1, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(exit_status(c.screen, c.attempt), c.status) << c.screen;
}

// No value means the answer couldn't be read, which is kept apart from false, signed out. Text
// before the JSON is skipped, but text after it, or a loggedIn that isn't a boolean, makes the
// answer unreadable.
TEST(SetupAgents, ClaudeStatus) {
  EXPECT_EQ(claude_status("Checking...\n{\"loggedIn\": false, \"x\": 1}"), false);
  EXPECT_EQ(claude_status("{\"loggedIn\": true}\n"), true);
  EXPECT_EQ(claude_status("{\"email\": \"a\"}"), std::nullopt);
  EXPECT_EQ(claude_status("{\"loggedIn\": true} trailing"), std::nullopt);
  EXPECT_EQ(claude_status("{\"loggedIn\": \"yes\"}"), std::nullopt);
  EXPECT_EQ(claude_status("no json"), std::nullopt);
}

// The first argument picks how the output is read. With 1, the numbers in the credential and
// environment variable lines are added up, 1 + 2 = 3, past colour codes and a plus sign. With 2,
// lines that aren't blank are counted, apart from the sentence saying there are none.
TEST(SetupAgents, OpencodeCounts) {
  EXPECT_EQ(opencode_count(1, "\u2514  1 credentials\n\u2514 2 environment variables\nother line\n"), 3u);
  EXPECT_EQ(opencode_count(1, "\u2514 x credentials\n"), std::nullopt);
  EXPECT_EQ(opencode_count(1, "\x1b[1m+4\x1b[0m credential\n"), 4u);
  EXPECT_EQ(opencode_count(1, "nothing here\n"), std::nullopt);
  EXPECT_EQ(opencode_count(2, "No authenticated providers\n"), 0u);
  EXPECT_EQ(opencode_count(2, "anthropic\n  \nopenai\n"), 2u);
}

TEST(SetupAgents, LinksOnScreen) {
  // The closing bracket and comma belong to the sentence, not the link, and are cut off.
  EXPECT_EQ(link_on_screen("Open https://auth.example.test/oauth/authorize?x=1), then"),
            "https://auth.example.test/oauth/authorize?x=1");
  EXPECT_EQ(link_on_screen("see https://example.test/docs and http://a/oauth/authorize"), std::nullopt);
}

TEST(SetupAgents, LargestWrittenFile) {
  // Each f line starts a record, with its access, type and size on the lines below. Of the regular
  // files open for writing, 5000 beats 1000; the 9000 one is only read, the 99999 one is a socket,
  // and a size that isn't a number is ignored.
  const char* fields =
      "p123\nf3\naw\ntREG\ns+1000\nn/tmp/a\n"
      "f4\naw\ntREG\ns5000\nn/tmp/b\n"
      "f5\nar\ntREG\ns9000\nn/tmp/c\n"
      "f6\nau\ntIPv4\ns99999\n"
      "f7\nau\ntREG\nsbad\n";
  EXPECT_EQ(largest_written(fields), 5000u);
  EXPECT_EQ(largest_written("f3\nar\ntREG\ns10\n"), std::nullopt);
  EXPECT_EQ(largest_written(""), std::nullopt);
}

TEST(SetupAgents, ProgressLines) {
  // Sizes are in millions of bytes, 12345678 giving 12.3. Seconds are cut, not rounded: 75.4 is 1
  // min 15 s and 59.9 stays 59 s.
  EXPECT_EQ(progress_line(true, 12'345'678, 75.4, 31.2, false),
            "Still downloading · 12.3 MB · 1 min 15 s · no data for 31 s");
  EXPECT_EQ(progress_line(false, 0, 12.0, 5.0, false), "Still downloading · 12 s");
  EXPECT_EQ(progress_line(true, 0, 59.9, 0, true), "Still downloading · 0.0 MB · 59 s · from GitHub");
}

TEST(SetupAgents, InstallFailures) {
  // The quoted line is the last one before the marker; the prompt after it must not be taken for
  // the error.
  EXPECT_EQ(install_failure(Kind::claude, 1, "$ install\nerror: disk full\nvorn-setup-done-1:1\nuser@mac %\n"),
            "Claude Code\u2019s installer stopped (status 1). It said: \u201cerror: disk full\u201d");
  // curl exits with 6 when a host name can't be resolved, so the person gets advice about the
  // connection in place of the raw line.
  EXPECT_EQ(install_failure(Kind::codex, 6, "curl: (6) Could not resolve host: x\nvorn-setup-done-1:6\n"),
            "Codex\u2019s installer couldn't be downloaded. Check you're online, then try again.");
  EXPECT_EQ(install_failure(Kind::grok, 2, "vorn-setup-done-1:2\n$"), "Grok\u2019s installer stopped (status 2).");
}

TEST(SetupAgents, SignInCommands) {
  // Building the claude command writes a script into the settings folder, so the temporary home
  // has to be in place first, before the folder is worked out.
  panex_test::TempHome home;
  auto folder = settings::panex_config_path().parent_path() / "sign-in";
  EXPECT_EQ(sign_in_command(Kind::codex, "/b/codex"), "'/b/codex' login");
  EXPECT_EQ(sign_in_command(Kind::vibe, "/b/vibe"), "'/b/vibe' --setup");
  EXPECT_EQ(sign_in_command(Kind::open_code, "/b/opencode"), "'/b/opencode' auth login");
  EXPECT_EQ(sign_in_command(Kind::grok, "/b/grok"), "'/b/grok' login");
  env::Fixed given(env::process());
  given.unset("VORN_SIGN_IN_NO_BROWSER");
  EXPECT_EQ(sign_in_command(Kind::claude, "/b/claude", given),
            "BROWSER='" + (folder / "open-link").string() + "' VORN_LINK_FILE='" + (folder / "claude.link").string() +
                "' '/b/claude' auth login");
  auto script = panex_test::read_file(folder / "open-link");
  EXPECT_EQ(script,
            "#!/bin/sh\n# Written by Vorn: keeps the sign-in link for Vorn's button.\nprintf '%s\\n' \"$1\" > "
            "\"$VORN_LINK_FILE\"\nexec /usr/bin/open \"$1\"\n");
  EXPECT_EQ(std::filesystem::status(folder / "open-link").permissions() & std::filesystem::perms::all,
            static_cast<std::filesystem::perms>(0755));
  // A second call writes the script anew. With this variable set it has no exec line, so nothing
  // opens the link.
  given.set("VORN_SIGN_IN_NO_BROWSER", "1");
  (void)sign_in_command(Kind::claude, "/b/claude", given);
  EXPECT_EQ(panex_test::read_file(folder / "open-link").find("exec"), std::string::npos);
}

}  // namespace

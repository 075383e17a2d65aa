// Knowing the real agents: their program files and their states, told from
// screens captured from Claude Code, Codex and OpenCode.
#include "states.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "proc.h"

namespace panex {
namespace {

// The screen as the server reads it for states: its text without colours.
std::string real_screen(const std::string& name) {
  std::ifstream in(test_paths::source_dir() + "/core/tests/fixtures/question/real/" + name, std::ios::binary);
  // A missing capture is recorded as a failure but doesn't stop the helper, since gtest's ASSERT
  // macros need a function that returns void. The text then stays empty, and the caller's
  // comparison runs on "".
  EXPECT_TRUE(in) << name;
  std::ostringstream text;
  text << in.rdbuf();
  // Only sequences ending in "m" go: "\x1b[1;31mError\x1b[0m" becomes "Error". Any other escape,
  // such as the screen clear "\x1b[2J", stays in the text.
  return std::regex_replace(text.str(), std::regex("\x1b\\[[0-9;]*m"), "");
}

// Several captures come in pairs, before and after an answer: claude/bash_rm.txt must be blocked
// and claude/bash_rm.after-yes.txt idle, so a question already answered may not keep an agent
// blocked.
TEST(PanexStates, RealScreensTellWorkingBlockedAndIdle) {
  struct Case {
    const char* kind;
    // Path below the fixtures' question/real folder, also printed when the row fails.
    const char* screen;
    const char* state;
  };
  const Case cases[] = {
      {"claude", "claude/bash_rm.txt", "blocked"},
      {"claude", "claude/trust.txt", "blocked"},
      {"claude", "claude/ask_single.txt", "blocked"},
      {"claude", "claude/busy.txt", "working"},
      {"claude", "claude/main_prompt.txt", "idle"},
      {"claude", "claude/bash_rm.after-yes.txt", "idle"},
      {"claude", "claude/busy_plan.txt", "working"},
      {"claude", "claude/busy_plan.after-wait.txt", "idle"},
      {"claude", "claude/exit_plan.after-tell.txt", "idle"},
      {"codex", "codex/exec_rm.txt", "blocked"},
      {"codex", "codex/patch_add.txt", "blocked"},
      {"codex", "codex/trust.txt", "blocked"},
      {"codex", "codex/ask_single.txt", "blocked"},
      {"codex", "codex/login.txt", "blocked"},
      {"codex", "codex/plan_implement.txt", "blocked"},
      {"codex", "codex/hooks_review.txt", "blocked"},
      {"codex", "codex/model_migration.txt", "blocked"},
      {"codex", "codex/plan_implement.after-key_3.txt", "idle"},
      {"codex", "codex/busy.txt", "working"},
      {"codex", "codex/exec_rm.after-key_1.txt", "idle"},
      {"opencode", "opencode/bash_rm.ansi", "blocked"},
      {"opencode", "opencode/question_single.ansi", "blocked"},
      {"opencode", "opencode/bash_rm.always_confirm.ansi", "blocked"},
      {"opencode", "opencode/bash_rm_80x24.ansi", "blocked"},
      {"opencode", "opencode/edit_existing.ansi", "blocked"},
      {"opencode", "opencode/busy.ansi", "working"},
      {"opencode", "opencode/idle.ansi", "idle"},
      {"opencode", "opencode/bash_rm.after-enter.ansi", "idle"},
  };
  // An empty optional equals no string, so a screen that isn't recognised fails its row too.
  for (const Case& c : cases) EXPECT_EQ(states::from_screen(c.kind, real_screen(c.screen)), c.state) << c.screen;
  // The same capture gives "working" for claude above, so here the kind alone must lead to no
  // state.
  EXPECT_EQ(states::from_screen("vibe", real_screen("claude/busy.txt")), std::nullopt) << "not a kind it knows";
}

// A program still starting shows the shell's leftovers or nothing: calling
// it idle then would have its first input typed before it reads any.
TEST(PanexStates, AScreenWithoutItsPromptIsNoState) {
  // Each kind meets each screen, nine pairs in all, so even the shell line that launches claude
  // must give claude no state.
  for (const char* kind : {"claude", "codex", "opencode"})
    for (const char* screen : {"", "$ claude\n", "\n\n  Loading…\n"})
      EXPECT_EQ(states::from_screen(kind, screen), std::nullopt) << kind << ": " << screen;
}

// The name is enough for "claude.exe" and "codex", while "MainThread" tells nothing and the
// program path in argv[0] has to decide. A script path in argv[1] doesn't count, so node running
// codex.js has no kind, and "claude.exe.bak" shows that a name merely starting with a known one
// isn't a match.
TEST(PanexStates, NpmProgramFilesNameTheirAgents) {
  const std::pair<proc::Process, std::optional<std::string>> cases[] = {
      {{.name = "claude.exe"}, "claude"},
      {{.name = "MainThread", .argv = {"/x/node_modules/opencode-ai/bin/opencode.exe"}}, "opencode"},
      {{.name = "codex"}, "codex"},
      {{.name = "node", .argv = {"node", "/x/bin/codex.js"}}, std::nullopt},
      {{.name = "claude.exe.bak"}, std::nullopt},
  };
  for (const auto& [process, kind] : cases) EXPECT_EQ(proc::agent_kind(process), kind) << process.name;
}

}  // namespace
}  // namespace panex

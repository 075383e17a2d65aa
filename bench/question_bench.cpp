// Reading a full pane per agent kind: a 300-line, 200-column screen of
// transcript with the question at the bottom, and the same screen ten times
// taller, which should cost about ten times as much. "idle" screens hold
// no question, so every parser step runs to the end.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "question/parse.h"
#include "test_paths.h"

namespace {

// The checkout's question screens, found from the build's settings so that
// the program runs from any folder.
const std::filesystem::path& screens() {
  static const std::filesystem::path root =
      std::filesystem::path(test_paths::source_dir()) / "core/tests/fixtures/question";
  return root;
}

std::string fixture(const std::string& name) {
  std::ifstream in(screens() / name, std::ios::binary);
  if (!in) {
    fmt::print(stderr, "question_bench: can't read the screen {}\n", (screens() / name).string());
    std::exit(1);
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// One transcript line of 200 visible columns, coloured for the kinds whose
// parsers read escape sequences.
std::string filler(bool coloured, std::size_t n) {
  std::string line = n % 3 == 0 ? "● " : "  ";
  const std::string words = "the agent reads src/main.cpp and runs 2. tests? ";
  for (std::size_t columns = 2; columns + words.size() <= 200; columns += words.size())
    line += coloured && n % 2 ? "\x1b[38;2;120;120;120m" + words + "\x1b[0m" : words;
  return line + "\n";
}

std::string screen_of(const std::string& name, std::size_t lines, bool coloured) {
  const std::string question = name.empty() ? "" : fixture(name);
  const std::size_t below = static_cast<std::size_t>(std::count(question.begin(), question.end(), '\n'));
  std::string text;
  for (std::size_t n = 0; n + below < lines; ++n) text += filler(coloured, n);
  return text + question;
}

void parse(benchmark::State& state, const char* kind, const char* name, bool coloured) {
  const std::size_t lines = static_cast<std::size_t>(state.range(0));
  const std::string screen = screen_of(name, lines, coloured);
  const bool expected = *name != '\0';
  if (question::parse_for(kind, screen).has_value() != expected) state.SkipWithError("unexpected reading");
  for (auto _ : state) benchmark::DoNotOptimize(question::parse_for(kind, screen));
  state.SetComplexityN(static_cast<std::int64_t>(lines));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * screen.size()));
}

#define SCREEN(label, kind, name, coloured) \
  BENCHMARK_CAPTURE(parse, label, kind, name, coloured)->Arg(300)->Arg(3000)->Complexity(benchmark::oN)

SCREEN(claude, "claude", "claude/numbered_bash.txt", false);
SCREEN(claude_form, "claude", "claude/form_ticks.txt", false);
SCREEN(claude_idle, "claude", "", false);
SCREEN(codex, "codex", "codex/command.txt", false);
SCREEN(codex_idle, "codex", "", false);
SCREEN(grok, "grok", "grok/approval_command.txt", false);
SCREEN(grok_idle, "grok", "", false);
SCREEN(vibe, "vibe", "vibe/question.ansi", true);
SCREEN(vibe_idle, "vibe", "", true);
SCREEN(opencode, "opencode", "opencode/question_tabs.ansi", true);
SCREEN(opencode_idle, "opencode", "", true);

}  // namespace

int main(int argc, char** argv) {
  try {
    if (!std::filesystem::is_directory(screens())) {
      fmt::print(stderr, "question_bench: no screens at {}\n", screens().string());
      return 1;
    }
  } catch (const std::exception& e) {
    fmt::print(stderr, "question_bench: can't find the checkout's screens: {}\n", e.what());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

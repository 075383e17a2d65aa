// Rule rating runs inside the inbox update: a typical command should cost
// microseconds, and a large one with here-documents and nesting stay linear.
#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>

#include "risk/rules/assess.h"

namespace {

risk::rules::Place shop() { return {"/Users/me", {}, "/Users/me/shop"}; }

void Typical(benchmark::State& state) {
  const std::string command = "cd app && npm test -- --watch=false 2>&1 | tail -n 40 && git status --short";
  risk::rules::Place place = shop();
  for (auto _ : state) benchmark::DoNotOptimize(risk::rules::command(command, place));
}
BENCHMARK(Typical);

// Files written through here-documents, substitutions three deep and shells
// running quoted scripts, repeated up to 64 KB.
std::string large() {
  std::string text;
  for (int n = 0; text.size() < 64 * 1024; ++n) {
    text += fmt::format(
        "mkdir -p src/part{0} && cat > src/part{0}/notes.md <<'EOF'\n"
        "# Part {0}\nSome $(not run) text with `quotes` and \"words\" | not a pipe\n"
        "EOF\n"
        "cat <<EOF | sed -n '1,5p' > src/part{0}/when.txt\n"
        "built in $(basename $(dirname $(pwd))) at `date +%s`\n"
        "EOF\n"
        "bash -c \"git add src/part{0} && git commit -m 'part {0}' || echo 'nothing'\"\n",
        n);
  }
  return text;
}

void Large64K(benchmark::State& state) {
  const std::string command = large();
  risk::rules::Place place = shop();
  for (auto _ : state) benchmark::DoNotOptimize(risk::rules::command(command, place));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * command.size()));
}
BENCHMARK(Large64K);

// Commands inside commands without end: every level sees the rest of the text
// once, and the nesting limit stops it.
void Unclosed64K(benchmark::State& state) {
  std::string command;
  while (command.size() < 64 * 1024) command += "find . -exec bash -c $(eval xargs ";
  risk::rules::Place place = shop();
  for (auto _ : state) benchmark::DoNotOptimize(risk::rules::command(command, place));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * command.size()));
}
BENCHMARK(Unclosed64K);

}  // namespace

BENCHMARK_MAIN();

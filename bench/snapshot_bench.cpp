// Taking and comparing a snapshot of a 10,000-file tree, side by side with
// `cp -a` of the same tree as the baseline; and the line diff of two
// pathological 1 MiB files, which its time limit bounds.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "snapshot/diff/diff.h"
#include "snapshot/snapshot.h"
#include "snapshot/tree/tree.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// 10,000 small files in 100 folders, made once and removed, with the
// copies made beside them, as the program ends.
struct Tree {
  fs::path root;
  Tree() {
    char pattern[] = "/tmp/snapshot-bench-XXXXXX";
    root = mkdtemp(pattern);
    // The smoke run's tree: 25 files in 5 folders.
    const int each = static_cast<int>(bench::rounds(100, 5));
    for (int d = 0; d < each; ++d) {
      fs::create_directories(root / "src" / std::to_string(d));
      for (int f = 0; f < each; ++f) {
        std::ofstream(root / "src" / std::to_string(d) / (std::to_string(f) + ".txt")) << "file " << d << f << "\n";
      }
    }
  }
  ~Tree() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

const fs::path& tree_of_files() {
  static Tree tree;
  return tree.root;
}

void report(benchmark::State& state, std::vector<Clock::duration>& times) {
  std::sort(times.begin(), times.end());
  auto at = [&](double q) {
    return std::chrono::duration<double, std::milli>(times[static_cast<size_t>(q * (times.size() - 1))]).count();
  };
  state.counters["median_ms"] = at(0.5);
  state.counters["p99_ms"] = at(0.99);
}

void TakeSnapshot(benchmark::State& state) {
  const fs::path& root = tree_of_files();
  std::vector<Clock::duration> times;
  for (auto _ : state) {
    fs::remove_all(root / "copy");
    auto start = Clock::now();
    auto stop = snapshot::tree::take(root / "src", root / "copy", 50'000);
    times.push_back(Clock::now() - start);
    if (stop) state.SkipWithError(stop->words(50'000).c_str());
  }
  report(state, times);
}
BENCHMARK(TakeSnapshot)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(10));

void CpBaseline(benchmark::State& state) {
  const fs::path& root = tree_of_files();
  std::vector<Clock::duration> times;
  for (auto _ : state) {
    fs::remove_all(root / "cp");
    auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
      execlp("cp", "cp", "-a", (root / "src").c_str(), (root / "cp").c_str(), nullptr);
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    times.push_back(Clock::now() - start);
  }
  report(state, times);
}
BENCHMARK(CpBaseline)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(10));

void CompareSnapshot(benchmark::State& state) {
  const fs::path& root = tree_of_files();
  if (!fs::exists(root / "copy")) snapshot::tree::take(root / "src", root / "copy", 50'000);
  std::vector<Clock::duration> times;
  for (auto _ : state) {
    auto start = Clock::now();
    auto changes = snapshot::tree::changes(root / "copy", root / "src");
    times.push_back(Clock::now() - start);
    benchmark::DoNotOptimize(changes);
  }
  report(state, times);
}
BENCHMARK(CompareSnapshot)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(10));

// Every line distinct on each side and no line shared: Myers' worst case,
// ended by the 2-second limit. And many repeats of few lines, which leaves
// patience without unique anchors.
void PathologicalDiff(benchmark::State& state) {
  std::string old, now;
  bool repeats = state.range(0) == 1;
  for (int i = 0; old.size() < snapshot::diff::kLargestFile - 16; ++i) {
    old += repeats ? (i % 3 == 0 ? "a\n" : "b\n") : "o" + std::to_string(i) + "\n";
    now += repeats ? (i % 5 == 0 ? "a\n" : "b\n") : "n" + std::to_string(i) + "\n";
  }
  std::vector<Clock::duration> times;
  for (auto _ : state) {
    auto start = Clock::now();
    auto diff = snapshot::diff::between("big", old, now, false);
    times.push_back(Clock::now() - start);
    benchmark::DoNotOptimize(diff);
  }
  report(state, times);
}
BENCHMARK(PathologicalDiff)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(3));

}  // namespace

BENCHMARK_MAIN();

// The overlap tracker runs on every poll of the app: 30 agents of 200 edits
// each, paths resolved through its 10-s cache. Each case reports the
// update's median and p99 beside the baseline measured in the same run: the
// same agents compared as the pairwise reading of the rule goes, every
// agent's list against every other's, entry by entry.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "overlap/overlap.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The smoke run's two agents still share ten files.
const int kAgents = static_cast<int>(bench::rounds(30, 2));
const int kEdits = static_cast<int>(bench::rounds(200, 20));

// A tree of 30 agents' folders of 200 files each; with `shared`, the
// first `shared` edits of every agent are the same files of one folder.
struct Tree {
  explicit Tree(int shared) {
    char pattern[] = "/tmp/overlap-bench-XXXXXX";
    root = fs::canonical(mkdtemp(pattern));
    fs::create_directories(root / "common");
    for (int a = 0; a < kAgents; ++a) {
      overlap::Agent agent{.name = "agent-" + std::to_string(a), .folder = (root / std::to_string(a)).string()};
      fs::create_directories(*agent.folder);
      for (int e = 0; e < kEdits; ++e) {
        const fs::path file = e < shared ? root / "common" / ("f" + std::to_string(e) + ".c")
                                         : fs::path(*agent.folder) / ("f" + std::to_string(e) + ".c");
        if (!fs::exists(file)) std::ofstream(file) << "x\n";
        agent.edits.push_back({file.string(), e % 7 == 0});
      }
      agents.push_back(std::move(agent));
    }
  }
  ~Tree() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path root;
  std::vector<overlap::Agent> agents;
};

// Every pair's shared paths, each edit of one looked for in the other's
// whole list: the rule read literally, resolving through the same cache
// (the paths come resolved, so comparing their text compares components).
std::size_t pairwise(overlap::Tracker& tracker, const std::vector<overlap::Agent>& agents, clocks::Steady now) {
  std::vector<std::vector<std::string>> resolved;
  for (const auto& agent : agents) {
    resolved.emplace_back();
    for (const auto& edit : agent.edits) resolved.back().push_back(tracker.resolve(edit.path, now));
  }
  std::size_t shared = 0;
  for (std::size_t i = 0; i < resolved.size(); ++i)
    for (std::size_t j = i + 1; j < resolved.size(); ++j)
      for (const auto& path : resolved[i])
        for (const auto& other : resolved[j])
          if (path == other) {
            ++shared;
            break;
          }
  return shared;
}

void run(benchmark::State& state, int shared, bool cold) {
  Tree tree(shared);
  overlap::Tracker warm_tracker;
  auto now = clocks::Steady{} + std::chrono::hours(1);
  std::vector<Clock::duration> mine, baseline;
  for (auto _ : state) {
    overlap::Tracker fresh;
    overlap::Tracker& tracker = cold ? fresh : warm_tracker;
    auto start = Clock::now();
    benchmark::DoNotOptimize(tracker.update(tree.agents, now));
    mine.push_back(Clock::now() - start);

    overlap::Tracker fresh_baseline;
    overlap::Tracker& base = cold ? fresh_baseline : warm_tracker;
    start = Clock::now();
    benchmark::DoNotOptimize(pairwise(base, tree.agents, now));
    baseline.push_back(Clock::now() - start);
    now += std::chrono::milliseconds(500);  // one poll later: the cache stays warm
  }
  bench::report_ms(state, baseline);
  state.counters["baseline_median_ms"] = state.counters["median_ms"];
  state.counters["baseline_p99_ms"] = state.counters["p99_ms"];
  bench::report_ms(state, mine);
}

void UpdateAgentsApart(benchmark::State& state) { run(state, 0, false); }
void UpdateAgentsSharingTenFiles(benchmark::State& state) { run(state, 10, false); }
void UpdateColdCache(benchmark::State& state) { run(state, 10, true); }

BENCHMARK(UpdateAgentsApart)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(100));
BENCHMARK(UpdateAgentsSharingTenFiles)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(100));
BENCHMARK(UpdateColdCache)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(30));

}  // namespace

BENCHMARK_MAIN();

// Today's spend report over unchanged logs, the common case of the app's
// poll: 10 Claude Code transcripts of 2,000 calls each (about 5 MB in
// all), read once; each repeat should open and measure each file and read
// no new byte. Baseline: the first report, which reads every log whole.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "bench_support.h"
#include "spend/spend.h"

namespace {

namespace fs = std::filesystem;

struct Logs {
  fs::path dir;
  std::vector<spend::Agent> agents;

  Logs() {
    std::string tmpl = (fs::temp_directory_path() / "spend-bench-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    for (int a = 0; a < 10; ++a) {
      const fs::path log = dir / ("agent-" + std::to_string(a) + ".jsonl");
      std::ofstream out(log);
      for (int i = 0; i < bench::rounds(2000, 20); ++i)  // 20 in the smoke run
        out << R"({"type":"user","message":{"role":"user","content":"go on"},"timestamp":"2026-03-01T10:00:00Z"})"
            << "\n"
            << R"({"type":"assistant","timestamp":"2026-03-01T10:00:00Z","requestId":"r)" << i
            << R"(","message":{"id":"m)" << i
            << R"(","model":"claude-opus-4-6","usage":{"input_tokens":10,"output_tokens":5,)"
            << R"("cache_read_input_tokens":1000,"cache_creation_input_tokens":20}}})"
            << "\n";
      agents.push_back({"agent-" + std::to_string(a), "claude", log});
    }
  }
  ~Logs() { fs::remove_all(dir); }
};

std::string utc_day(std::int64_t) { return "2026-03-01"; }

const std::uint64_t kNow = 1772359200;

double p99(const std::vector<double>& v) {
  auto sorted = v;
  std::sort(sorted.begin(), sorted.end());
  return sorted[static_cast<std::size_t>(0.99 * static_cast<double>(sorted.size() - 1))];
}

void FirstReport(benchmark::State& state) {
  Logs logs;
  for (auto _ : state) {
    auto ledger = spend::Ledger::open(logs.dir / "spend.json");
    benchmark::DoNotOptimize(ledger.today(logs.agents, kNow, utc_day, {}));
  }
}
BENCHMARK(FirstReport)->Unit(benchmark::kMillisecond)->Repetitions(bench::iterations(5))->ComputeStatistics("p99", p99);

void RepeatedReport(benchmark::State& state) {
  Logs logs;
  auto ledger = spend::Ledger::open(logs.dir / "spend.json");
  ledger.today(logs.agents, kNow, utc_day, {});
  for (auto _ : state) benchmark::DoNotOptimize(ledger.today(logs.agents, kNow, utc_day, {}));
}
BENCHMARK(RepeatedReport)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(bench::iterations(5))
    ->ComputeStatistics("p99", p99);

}  // namespace

BENCHMARK_MAIN();

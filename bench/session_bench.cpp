// The sessions cache on a long conversation: reading 1 KB appended to a
// 100 MB transcript (aim: a few milliseconds, since only the new bytes are
// read), and the memory the loaded transcript keeps (reported as the
// counter "rss_mb" after the first full read).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_support.h"
#include "session/sessions.h"

namespace {

namespace fs = std::filesystem;

std::string line(int i) {
  return R"({"type":"assistant","timestamp":"2025-11-14T10:00:00Z","message":{"content":[{"type":"text","text":"step )" +
         std::to_string(i) + R"( done"},{"type":"tool_use","id":"t)" + std::to_string(i) +
         R"(","name":"Bash","input":{"command":"make test"}}]}})" + "\n";
}

double rss_mb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

struct Long {
  fs::path dir = fs::temp_directory_path() / ("session-bench-" + std::to_string(getpid()));
  fs::path file = dir / "t.jsonl";
  Long() {
    fs::create_directories(dir);
    std::ofstream out(file, std::ios::binary);
    std::string block;
    for (int i = 0; block.size() < (1 << 20); ++i) block += line(i);
    // 100 MB; the smoke run's 1 MB walks the same reads.
    const auto size = static_cast<std::size_t>(bench::rounds(100, 1)) << 20;
    for (std::size_t written = 0; written < size; written += block.size()) out << block;
  }
  ~Long() { fs::remove_all(dir); }
};

void BM_ReadAppended1KB(benchmark::State& state) {
  static Long transcript;
  session::Sessions sessions;
  const double before = rss_mb();
  sessions.read(transcript.file);
  state.counters["rss_mb"] = rss_mb() - before;
  std::string kilobyte;
  for (int i = 0; kilobyte.size() < 1024; ++i) kilobyte += line(i);
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream(transcript.file, std::ios::binary | std::ios::app) << kilobyte;
    state.ResumeTiming();
    benchmark::DoNotOptimize(sessions.read(transcript.file));
  }
}
double p99(const std::vector<double>& v) {
  std::vector<double> sorted = v;
  std::ranges::sort(sorted);
  return sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
}

BENCHMARK(BM_ReadAppended1KB)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(bench::iterations(10))
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();

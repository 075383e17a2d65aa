// Round trip of one small request over the app socket of a real wendle:
// the median and the 99th percentile, over one connection and over 50
// connections at once.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <barrier>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "wendle_serve.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kRequest = R"({"id":"1","method":"setup.status","secret":")" + bench::kWendleSecret + "\"}\n";

bench::WendleServe& service() {
  static bench::WendleServe s("wendle-socket-bench");  // ended, and its folder removed, when the program ends
  return s;
}

// One request out, one reply line back; the time it took.
std::chrono::nanoseconds round_trip(int fd, std::string& pending) {
  auto start = Clock::now();
  bench::round_trip(fd, kRequest, pending);
  return Clock::now() - start;
}

void BM_RoundTripOneConnection(benchmark::State& state) {
  int fd = service().connect_to();
  std::string pending;
  std::vector<std::chrono::nanoseconds> times;
  for (auto _ : state) times.push_back(round_trip(fd, pending));
  close(fd);
  bench::report_us(state, times);
}
BENCHMARK(BM_RoundTripOneConnection)->UseRealTime();

// Fifty clients, each on its own connection; the percentiles are over all
// of their round trips together.
void BM_RoundTripFiftyConnections(benchmark::State& state) {
  static std::mutex lock;
  static std::vector<std::chrono::nanoseconds> all;
  static std::barrier done(50);
  if (state.thread_index() == 0) {
    std::lock_guard<std::mutex> hold(lock);
    all.clear();
  }
  int fd = service().connect_to();
  std::string pending;
  std::vector<std::chrono::nanoseconds> times;
  for (auto _ : state) times.push_back(round_trip(fd, pending));
  close(fd);
  {
    std::lock_guard<std::mutex> hold(lock);
    all.insert(all.end(), times.begin(), times.end());
  }
  done.arrive_and_wait();
  if (state.thread_index() == 0) bench::report_us(state, all);
}
BENCHMARK(BM_RoundTripFiftyConnections)->Threads(50)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// What several benchmarks share: text-like file content, the p99 of
// repetitions, and the smoke run's counts.
#pragma once

#include "base/env/env.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// The test command runs every benchmark once with VORN_BENCH_SMOKE set, to
// show it still starts, runs and leaves nothing behind, in a second or two:
// then each fixed count is one, and a benchmark's own rounds, agents and
// sizes are cut to `least`, the fewest that still walk each of its paths.
inline bool smoke() {
  static const bool on = env::process().get("VORN_BENCH_SMOKE").has_value();
  return on;
}
inline int64_t iterations(int64_t n) { return smoke() ? 1 : n; }
inline int64_t rounds(int64_t n, int64_t least = 1) { return smoke() ? std::min(n, least) : n; }

// Text-like content that compresses about as source code does.
inline std::string content(size_t size, uint64_t seed) {
  static const char* words[] = {"int ", "return ", "value", "(x)", ";\n", "{ ", "} ", "const ", "auto ", "for "};
  std::string out;
  while (out.size() < size) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    out += words[(seed >> 33) % 10];
  }
  out.resize(size);
  return out;
}

inline double p99(const std::vector<double>& v) {
  std::vector<double> s = v;
  std::sort(s.begin(), s.end());
  return s.empty() ? 0 : s[std::min(s.size() - 1, static_cast<size_t>(0.99 * static_cast<double>(s.size())))];
}

// The median and p99 of the runs' times, in milliseconds, as counters
// (their names after `prefix`).
template <class Duration>
void report_ms(benchmark::State& state, std::vector<Duration> times, const std::string& prefix = "") {
  std::sort(times.begin(), times.end());
  auto at = [&](double q) {
    return times.empty()
               ? 0.0
               : std::chrono::duration<double, std::milli>(times[static_cast<size_t>(q * (times.size() - 1))]).count();
  };
  state.counters[prefix + "median_ms"] = at(0.5);
  state.counters[prefix + "p99_ms"] = at(0.99);
}

}  // namespace bench

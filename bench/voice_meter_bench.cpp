// The level meter's work on each microphone buffer: VoiceMeter::hear of
// 1,024 samples at 48 kHz (level, spectrum, bands) beside the baseline of
// the same bands from a direct transform of the frame, timed in one run.
// Counters: the median and p99 of each in microseconds, how many times
// faster hear is (aim: at least 20), and the aim of 50 µs.
#include "direct_dft.h"

#include "vornkit/voice/voice_meter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

namespace {

std::vector<float> speech() {
  std::mt19937 bits(7);
  std::normal_distribution<float> spread(0, 0.1f);
  std::vector<float> out(1024);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = 0.3f * std::sin(static_cast<float>(i) * 0.06f) + spread(bits);
  return out;
}

template <class Work>
double microseconds(Work&& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

double at(std::vector<double>& times, double share) {
  std::sort(times.begin(), times.end());
  return times[static_cast<std::size_t>(share * static_cast<double>(times.size() - 1))];
}

void BM_HearBesideDirectTransform(benchmark::State& state) {
  const auto samples = speech();
  VornKit::VoiceMeter meter;
  std::vector<double> hear, direct;
  for (auto _ : state) {
    hear.push_back(microseconds([&] {
      meter.hear(samples, 48000);
      benchmark::DoNotOptimize(meter.bands);
    }));
    direct.push_back(microseconds([&] {
      benchmark::DoNotOptimize(VornKit::VoiceMeter::bandsFrom(VornKitTest::directSpectrum(samples), 48000));
    }));
  }
  double hearMedian = at(hear, 0.5), directMedian = at(direct, 0.5);
  state.counters["hear_median_us"] = hearMedian;
  state.counters["hear_p99_us"] = at(hear, 0.99);
  state.counters["direct_median_us"] = directMedian;
  state.counters["direct_p99_us"] = at(direct, 0.99);
  state.counters["times_faster"] = directMedian / hearMedian;
  state.counters["aim_us"] = 50;
}
BENCHMARK(BM_HearBesideDirectTransform)->Unit(benchmark::kMicrosecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();

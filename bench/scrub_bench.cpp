// Redaction runs on every text bound for the AI service and the rule
// explainer on every new question: 1 MB of mixed text should scrub well
// under the 50 ms baseline, and a typical command explain in microseconds.
// Each reports its median and p99; the scrub also its baseline.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "explain_rules/explain_rules.h"
#include "scrub/scrub.h"

namespace {

using Clock = std::chrono::steady_clock;

// Commands, logs and JSON with secrets of every kind, and long runs that
// look like them without being them, repeated to 1 MB.
std::string mixed_megabyte() {
  const std::string piece =
      "curl -H 'Authorization: Bearer s3cr3tvalue' -u me:pw https://me:pw@api.example.com/v1?token=abc&x=1\n"
      "export GITHUB_TOKEN=ghp_AbCdEfGhIjKlMnOpQrSt0123 DB_PASSWORD=\"two words\" PATH=/usr/bin\n"
      "{\"api_key\": \"sk-ant-api03-AbCdEfGhIjKlMnOpQrSt\", \"name\": \"shop\", \"count\": 3}\n"
      "cd /Users/me/shop && npm test -- --watch=false 2>&1 | tail -n 40 ==========\n"
      "-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEA\n-----END RSA PRIVATE KEY-----\n"
      "task-sk-ant-sk_live_ghp_eyJ.eyJaaaaaaaaaaaa.bbbbbbbbbbbb plain words of a log line, nothing secret\n";
  std::string text;
  while (text.size() < 1024 * 1024) text += piece;
  return text;
}

void report(benchmark::State& state, std::vector<double>& ms) {
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[static_cast<std::size_t>(0.99 * static_cast<double>(ms.size() - 1))];
}

void ScrubOneMegabyte(benchmark::State& state) {
  const std::string text = mixed_megabyte();
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(scrub::text(text));
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  report(state, ms);
  state.counters["baseline_ms"] = 50;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(ScrubOneMegabyte)->Unit(benchmark::kMillisecond);

void ExplainTypicalCommand(benchmark::State& state) {
  const std::string command = "cd app && npm test -- --watch=false 2>&1 | tail -n 40 && git status --short";
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(explain::rules::command_step(command));
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  report(state, ms);
}
BENCHMARK(ExplainTypicalCommand);

}  // namespace

BENCHMARK_MAIN();

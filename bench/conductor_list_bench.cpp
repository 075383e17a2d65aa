// What the app does with the conductor's list on every poll while runs
// exist: the reply of a 10-run "conductor.list" (six parts and two projects
// each) parsed, decoded and compared with the list the model holds. Its
// median and p99 stand beside the 1 ms baseline.
#include "bench_support.h"
#include "vornkit/tasks/conductor_draft.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using VornShared::Json;

// Builds one part as the reply spells it. Numbers count from 1, and each part comes after the one
// before it, so only part 1 has an empty `after`. The ids use run * 10 + number, so run 3 part 4
// is 34; they stay unique while a run has fewer than ten parts.
Json part(int run, int number) {
  return {{"part", number},
          {"title", "Part " + std::to_string(number)},
          {"kind", number % 2 ? "claude" : "codex"},
          {"folder", "/work/project" + std::to_string(run)},
          {"instruction", "Write the tests of module " + std::to_string(number) + " and make them pass."},
          {"after", number > 1 ? Json::array({number - 1}) : Json::array()},
          {"state", number < 3 ? "done" : "working"},
          {"line", "Editing src/module" + std::to_string(number) + ".cpp"},
          {"waits_for", Json::array()},
          {"blocked", false},
          {"task_id", "t1700000000-" + std::to_string(run * 10 + number)},
          {"agent", "w" + std::to_string(run * 10 + number)},
          {"branch", "vorn/run" + std::to_string(run) + "-" + std::to_string(number)},
          {"tree", "/work/project" + std::to_string(run) + "/.vorn/trees/" + std::to_string(number)},
          {"changed", number * 3}};
}

// Only index 0 is ready, so each run's two projects differ in that field as well as in name and
// root.
Json project(int run, int index) {
  return {{"root", "/work/project" + std::to_string(run) + "/" + std::to_string(index)},
          {"name", "project" + std::to_string(index)},
          {"base", "main"},
          {"branch", "vorn/run" + std::to_string(run)},
          {"ready", index == 0},
          {"together", {{"state", "merged"}, {"branch", "vorn/run" + std::to_string(run)}, {"files", 4}}}};
}

// Returns the reply as text and not as Json, because parsing it is part of what is measured.
std::string tenRuns() {
  Json runs = Json::array();
  for (int r = 0; r < 10; ++r) {
    Json parts = Json::array();
    for (int p = 1; p <= 6; ++p) parts.push_back(part(r, p));
    // The counts are written by hand and follow part(): numbers 1 and 2 are done and 3 to 6 are
    // working. Change them along with its `state` rule or the number of parts.
    runs.push_back({{"run_id", "c1700000000-" + std::to_string(r)},
                    {"goal", "Add tests to every module of project " + std::to_string(r)},
                    {"name", "tests" + std::to_string(r)},
                    {"state", "running"},
                    {"counts", {{"waiting", 0}, {"working", 4}, {"needs_you", 0}, {"done", 2}, {"failed", 0}}},
                    {"changed", 12},
                    {"parts", parts},
                    {"projects", Json::array({project(r, 0), project(r, 1)})},
                    {"started", 1700000000 + r}});
  }
  return Json{{"runs", runs}}.dump();
}

void BM_ConductorListOfOnePoll(benchmark::State& state) {
  auto text = tenRuns();
  // Decoded from the same text as each poll, so the two lists are equal and the comparison has to
  // go through all ten runs instead of stopping at a first difference.
  auto held = VornShared::decode<VornKit::ConductorList>(Json::parse(text))->runs;
  std::vector<double> ms;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto got = VornShared::decode<VornKit::ConductorList>(Json::parse(text));
    // A failed decode counts as a change, and testing it first keeps `got` from being read when it
    // holds no value.
    bool changed = !got || got->runs != held;
    benchmark::DoNotOptimize(changed);
    // Taken before `got` goes out of scope, so freeing the decoded list is in the library's time
    // but not in these samples.
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  // The upper of the two middle values when the count is even: index 5 of 10 samples. The sort
  // above is needed for this line only, as p99 sorts a copy of its own.
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = bench::p99(ms);
  state.counters["baseline_ms"] = 1;
  // Lets the library show a rate in bytes of reply text per second.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ConductorListOfOnePoll)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

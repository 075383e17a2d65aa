// One task-watcher poll on the app side: the "task.list" result of 200
// tasks decoded and compared with the list the model holds, once when
// nothing changed and once when one task moved on; and the same with the
// client's parse of the reply's text before it. Each prints its median and
// p99 beside the 1 ms baseline.
#include "bench_support.h"
#include "vornshared/models/task_follow.h"
#include "vornshared/runtime/observable.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using VornShared::Json;

constexpr double kBaselineMs = 1;

Json taskJson(int i, const std::string& state) {
  Json task{{"task_id", "t1765900000-" + std::to_string(i)},
            {"agent", "%" + std::to_string(i)},
            {"folder", "/Users/me/src/project-" + std::to_string(i % 17)},
            {"state", state},
            {"line", "Fixed the failing login test and tidied the session code around it."},
            {"changed", i % 9},
            {"open", "/Users/me/src/project-" + std::to_string(i % 17) + "/README.md"},
            {"undo", true},
            {"failed", false}};
  if (i % 3 == 0)
    task["git"] = {{"commit",
                    {{"commit", "0123456789abcdef0123456789abcdef01234567"},
                     {"short", "0123456"},
                     {"branch", "vorn/fix-login-" + std::to_string(i)},
                     {"github", true}}},
                   {"waiting", "push"},
                   {"waiting_since", 1765900000000}};
  return task;
}

std::string listText(int moved) {
  Json tasks = Json::array();
  for (int i = 0; i < 200; ++i) tasks.push_back(taskJson(i, i == moved ? "done" : (i % 4 ? "done" : "working")));
  return Json{{"tasks", tasks}}.dump();
}

// `parsed`: the reply's text is parsed in each poll too, as the client does.
void onePoll(benchmark::State& state, int moved, bool parsed) {
  auto held = VornShared::decode<VornShared::TaskList>(Json::parse(listText(-1)));
  VornShared::Observable<std::vector<VornShared::TaskRecap>> tasks(held->tasks);
  int told = 0;
  auto watching = tasks.observe([&](const auto&) { ++told; });
  const std::string text = listText(moved);
  const Json result = Json::parse(text);
  std::vector<double> ms;
  for (auto _ : state) {
    state.PauseTiming();
    auto before = tasks.get();  // the list the model held before this poll, put back after it
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    auto list = VornShared::decode<VornShared::TaskList>(parsed ? Json::parse(text) : result);
    tasks.set(std::move(list->tasks));
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    state.PauseTiming();
    tasks.set(std::move(before));
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(told);
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = bench::p99(ms);
  state.counters["baseline_ms"] = kBaselineMs;
}

void BM_TaskListDecodeAndCompareUnchanged(benchmark::State& state) { onePoll(state, -1, false); }
void BM_TaskListDecodeAndCompareOneMoved(benchmark::State& state) { onePoll(state, 1, false); }
void BM_TaskListReplyParsedUnchanged(benchmark::State& state) { onePoll(state, -1, true); }

BENCHMARK(BM_TaskListDecodeAndCompareUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TaskListDecodeAndCompareOneMoved)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TaskListReplyParsedUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

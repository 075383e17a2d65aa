// What the app model recomputes on every read, and what each launch of the
// service costs before it starts:
// - AppModel::rows() of a 50-agent inbox in 5 projects, 10 of the agents in
//   two conductor runs (read on every key press and after every poll);
// - CoreLocator::staged() of a 32 MiB service whose staged copy matches (the
//   bundle's digest is cached, the copy's is taken afresh);
// - one poll's inbox window: the same 50 agents (of four kinds, some on the
//   cloud machine, some quiet for hours, 12 task recaps) laid out into tabs
//   with their counts and kinds, then scopes and sections; its median and
//   p99 stand beside the 1 ms baseline.
#include "app_model/app_model.h"
#include "app_model/core_locator.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

using VornShared::Entry;

std::shared_ptr<VornKit::AppModel> modelWithInbox(VornShared::MainQueue& main, VornShared::Background& background) {
  auto client = std::make_shared<VornShared::CoreClient>("/nonexistent/core.sock", 1.0);
  auto supervisor = std::make_shared<VornKit::CoreSupervisor>(
      std::nullopt, client, VornKit::CoreSupervisor::Timing::standard(), std::nullopt, std::nullopt);
  auto model =
      std::make_shared<VornKit::AppModel>(client, supervisor, 1.0, VornKit::seconds(5), VornKit::seconds(3),
                                          VornKit::AppModel::Surroundings{main, background, VornKit::systemClock()});
  VornShared::InboxList list;
  for (int i = 0; i < 50; ++i) {
    Entry entry;
    entry.paneId = "%" + std::to_string(i);
    entry.target = "w" + std::to_string(i);
    entry.root = "/work/project" + std::to_string(i % 5);
    entry.project = "project" + std::to_string(i % 5);
    entry.needsYou = i % 3 == 0;
    if (i % 5 == 0) entry.conductor = VornShared::ConductorMark{"run" + std::to_string(i % 2), "Goal", i % 4, 4};
    const char* kinds[] = {"claude", "codex", "opencode", "vibe"};
    entry.kind = kinds[i % 4];
    if (i % 7 == 0) entry.target = "cloud:" + entry.target;
    entry.reported = i % 4 == 1 ? VornShared::AgentState::working : VornShared::AgentState::idle;
    entry.waitedMs = i % 6 == 2 ? 2 * 3600 * 1000 : 1000;
    list.entries.push_back(entry);
  }
  model->inbox.set(list);
  model->tasksModel().conductor.set({{"run1"}, {"run0"}});
  std::vector<VornShared::TaskRecap> tasks;
  for (int i = 0; i < 12; ++i)
    tasks.push_back({.taskId = "t" + std::to_string(i),
                     .agent = "w" + std::to_string(i * 5),
                     .folder = i % 3 ? "/work/app" : "/workspace/app",
                     .state = VornShared::TaskRecap::State::done,
                     .git = VornShared::TaskGit{.waiting = i % 2 ? std::optional<std::string>("push") : std::nullopt}});
  model->tasksModel().tasks.set(tasks);
  return model;
}

void BM_Rows(benchmark::State& state) {
  VornShared::MainQueue main;
  VornShared::Background background(0);
  auto model = modelWithInbox(main, background);
  for (auto _ : state) benchmark::DoNotOptimize(model->inboxModel().rows());
}
BENCHMARK(BM_Rows);

void BM_StagedCopyKept(benchmark::State& state) {
  char name[] = "/tmp/vornkit-bench-XXXXXX";
  std::filesystem::path folder = mkdtemp(name);
  auto source = folder / "Vorn.app/Contents/MacOS/wendle";
  std::filesystem::create_directories(source.parent_path());
  {
    std::ofstream out(source, std::ios::binary);
    std::string chunk(1 << 20, 'w');
    for (int i = 0; i < 32; ++i) out << chunk;
  }
  VornShared::Environment environment{{"HOME", folder.string()}, {"XDG_CONFIG_HOME", (folder / "config").string()}};
  VornKit::CoreLocator::staged(source, environment);
  for (auto _ : state) benchmark::DoNotOptimize(VornKit::CoreLocator::staged(source, environment));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (32 << 20));
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_StagedCopyKept)->Unit(benchmark::kMillisecond);

void BM_InboxWindowOfOnePoll(benchmark::State& state) {
  VornShared::MainQueue main;
  VornShared::Background background(0);
  auto model = modelWithInbox(main, background);
  auto now = std::chrono::system_clock::now();
  std::vector<double> ms;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto rows = model->inboxModel().rows();
    for (auto tab : VornKit::inboxTabs) {
      benchmark::DoNotOptimize(VornKit::InboxLayout::count(rows, tab));
      benchmark::DoNotOptimize(VornKit::InboxLayout::kinds(rows, tab));
    }
    VornKit::InboxScope scope{VornKit::InboxTab::thisMac, "Codex"};
    benchmark::DoNotOptimize(scope.revealing(rows));
    benchmark::DoNotOptimize(model->inboxModel().inboxShown(scope, false, now));
    benchmark::DoNotOptimize(model->inboxModel().inboxShown({VornKit::InboxTab::all, std::nullopt}, true, now));
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[static_cast<std::size_t>(0.99 * static_cast<double>(ms.size() - 1))];
  state.counters["baseline_ms"] = 1;
}
BENCHMARK(BM_InboxWindowOfOnePoll)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

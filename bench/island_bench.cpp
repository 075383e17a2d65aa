// What the notch island and the work reminders cost on the main thread,
// against the 100 µs each may take:
// - Island::state and Island::headline over a 30-agent inbox (a third need
//   the person, some wait for a reply, some work), read on every redraw;
// - one reminder pass over 200 tasks: the ready tasks due (a book already
//   holding 100 of them) and the branches of 20 split goals and 40 cloud
//   transfers found and checked against their first sight.
// Each prints its median and p99 beside the baseline.
#include "vornkit/attention/island.h"
#include "vornkit/attention/work_reminders.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <algorithm>

#include <chrono>
#include <string>
#include <vector>

namespace {

using VornShared::Entry;

constexpr double kBaselineUs = 100;

std::vector<Entry> inbox() {
  std::vector<Entry> entries;
  for (int i = 0; i < 30; ++i) {
    Entry entry;
    entry.paneId = "%" + std::to_string(i);
    entry.target = "w" + std::to_string(i);
    entry.title = "Task number " + std::to_string(i);
    if (i % 2 == 0) entry.project = "project" + std::to_string(i % 5);
    entry.needsYou = i % 3 == 0;
    entry.reported = i % 4 == 1 ? VornShared::AgentState::working : VornShared::AgentState::idle;
    if (i % 7 == 2) entry.waitingReply = VornShared::WaitingReply{"Which?", {"a", "b"}};
    entry.waitedMs = 1000u * static_cast<unsigned>(i * 37);
    entries.push_back(entry);
  }
  return entries;
}

// Times each run of `body` and reports the median and p99 in µs.
template <class Body>
void timed(benchmark::State& state, Body body) {
  std::vector<double> us;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    body();
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = bench::p99(us);
  state.counters["baseline_us"] = kBaselineUs;
}

void BM_IslandStateAndHeadline(benchmark::State& state) {
  auto entries = inbox();
  auto now = std::chrono::system_clock::now();
  VornKit::Island::Back back{"While you were away: 2 finished, 3 files changed.", now};
  timed(state, [&] {
    benchmark::DoNotOptimize(VornKit::Island::state({.entries = entries, .heldFor = "yours:w3"}));
    benchmark::DoNotOptimize(VornKit::Island::headline(entries, back, now));
  });
}
BENCHMARK(BM_IslandStateAndHeadline)->Unit(benchmark::kMicrosecond);

void BM_ReminderPass(benchmark::State& state) {
  auto now = std::chrono::system_clock::now();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  std::vector<VornShared::TaskRecap> tasks;
  VornKit::ReminderBook book;
  for (int i = 0; i < 200; ++i) {
    VornShared::TaskRecap task;
    task.taskId = "task-" + std::to_string(i);
    task.agent = i % 10 ? "w" + std::to_string(i) : "";
    task.folder = i % 9 ? "/Users/me/src/project" + std::to_string(i % 12) : "/workspace/app";
    task.state = i % 5 ? VornShared::TaskRecap::State::done : VornShared::TaskRecap::State::working;
    task.line = "Fixed it.";
    task.git = VornShared::TaskGit{.waiting = i % 3 ? "commit" : "push", .waitingSince = ms - 3600'000 * (i % 2)};
    tasks.push_back(task);
    if (i % 2 == 0) book.tasks.insert(task.taskId);
  }
  std::vector<VornShared::ConductorRun> runs;
  for (int r = 0; r < 20; ++r) {
    VornShared::ConductorRun run;
    VornShared::ConductorRun::Project project;
    project.root = "/Users/me/src/project" + std::to_string(r);
    project.name = "project" + std::to_string(r);
    if (r % 2) project.together = VornShared::ConductorRun::Together{"merged", "vorn/together-" + std::to_string(r), 3};
    run.projects.push_back(project);
    for (int p = 0; p < 3; ++p) {
      VornShared::ConductorRun::Part part;
      part.state = "done";
      part.folder = project.root + "/.vorn/part" + std::to_string(p);
      part.branch = "vorn/part-" + std::to_string(r) + "-" + std::to_string(p);
      run.parts.push_back(part);
    }
    runs.push_back(run);
  }
  std::vector<VornKit::CloudTransfer> transfers;
  std::vector<VornKit::CloudProject> projects;
  for (int t = 0; t < 40; ++t) {
    auto name = "cloud" + std::to_string(t % 10);
    transfers.push_back({VornKit::CloudTransfer::Direction::toMac, name, VornKit::CloudTransfer::Phase::done,
                         VornKit::CloudTransfer::Result{"vorn/away-" + std::to_string(t)}});
    if (t < 10) projects.push_back({name, VornKit::CloudProject::Origin{"mac", "~/src/" + name}});
  }
  for (const auto& branch : VornKit::VornBranches::of(runs, transfers, projects, "/Users/me"))
    book.branchesSeen[branch.key()] = now - std::chrono::hours(25);
  timed(state, [&] {
    auto open = VornKit::QuietHours::Now::open;
    benchmark::DoNotOptimize(VornKit::ReminderPlan::due(tasks, book, now, true, open));
    auto branches = VornKit::VornBranches::of(runs, transfers, projects, "/Users/me");
    benchmark::DoNotOptimize(VornKit::ReminderPlan::branchesDue(branches, book, now, true, open));
  });
}
BENCHMARK(BM_ReminderPass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

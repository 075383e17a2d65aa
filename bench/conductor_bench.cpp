// Bringing 6 finished parts of 200 files each together, side by side with
// the same git commands run by a shell script (aim: 1.2x at most); and one
// tick of 10 runs whose parts wait on a working part (aim: under 1 ms).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "conductor/conductor.h"
#include "conductor/git.h"
#include "process/process.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// 6 * 200 = 1,200 files, the count Together6x200 checks for.
constexpr int kParts = 6, kFiles = 200;

// Runs a script and returns its output, with the final newline still on it. A failed script ends
// the process, since no timing after a broken setup would mean anything.
std::string sh(const fs::path& where, const std::string& script) {
  auto out = process::run({.program = "sh", .args = {"-c", script}, .cwd = where.string()});
  if (!out || !out->success()) std::abort();
  return out->out;
}

struct Repo {
  fs::path root;
  std::string base;
  std::vector<std::string> tips;
  // `root` is the "app" folder inside the temporary one, so its parent is what has to go. The
  // error code overload keeps a failed removal from throwing out of a destructor.
  ~Repo() {
    std::error_code ignored;
    fs::remove_all(root.parent_path(), ignored);
  }
};

// A repository with one branch per part, each adding 200 files of its own.
const Repo& repo() {
  static Repo made = [] {
    char pattern[] = "/tmp/conductor-bench-XXXXXX";
    Repo r{fs::path(mkdtemp(pattern)) / "app"};
    // Set for the whole process, and before the first git command, so that the scripts and the git
    // runs of conductor::together inherit them and read neither the person's nor the system's git
    // settings.
    setenv("HOME", r.root.parent_path().c_str(), 1);
    setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    fs::create_directories(r.root);
    sh(r.root,
       "git init -q -b main && git config user.name Bench && git config user.email b@example.invalid && "
       "echo base > README.md && git add -A && git commit -qm base");
    r.base = sh(r.root, "git rev-parse HEAD");
    // Drops the newline that git prints after the hash; the hash is later pasted into the middle
    // of a shell command.
    r.base.pop_back();
    for (int p = 1; p <= kParts; ++p) {
      // Each branch starts from main and not from the part before it, and each writes only to a
      // folder of its own, so the merges have no conflicts.
      sh(r.root, "git checkout -q -b part" + std::to_string(p) + " main");
      auto folder = r.root / ("part" + std::to_string(p));
      fs::create_directories(folder);
      // The seeds are p * 1000 + f, such as 2000 to 2199 for part 2, so no two files share a seed
      // as long as kFiles stays at 1000 or below.
      for (int f = 0; f < kFiles; ++f)
        std::ofstream(folder / (std::to_string(f) + ".txt")) << bench::content(400, p * 1000 + f);
      sh(r.root, "git add -A && git commit -qm part");
      auto tip = sh(r.root, "git rev-parse HEAD");
      tip.pop_back();
      r.tips.push_back(tip);
    }
    sh(r.root, "git checkout -q main");
    return r;
  }();
  return made;
}

// Describes a run whose parts are all Done, without any task having run: the commits made in
// repo() stand as the parts' results.
conductor::Run finished_run(const Repo& r) {
  conductor::Run run{.run_id = "c1-1", .goal = "Bench", .name = "bench", .started = 1};
  run.projects = {{r.root.string(), r.base, std::nullopt}};
  for (int p = 1; p <= kParts; ++p) {
    conductor::Part part{.plan = {.title = "Part", .kind = "claude", .folder = r.root.string(), .instruction = "do"}};
    part.stage.is = conductor::Stage::Done;
    // Only names: neither this worktree nor its branch is created here. The work to merge is given
    // by `tip`.
    part.tree =
        conductor::Tree{r.root.string(), conductor::git::tree_path(r.root.string(), "bench-" + std::to_string(p)),
                        "vorn/bench-" + std::to_string(p), ""};
    // Parts count from 1 and `tips` from 0, so part 1 takes tips[0].
    part.tip = r.tips[p - 1];
    run.parts.push_back(std::move(part));
  }
  return run;
}

void Together6x200(benchmark::State& state) {
  const Repo& r = repo();
  conductor::insert(finished_run(r));
  std::vector<Clock::duration> times;
  for (auto _ : state) {
    auto start = Clock::now();
    auto merged = conductor::together("c1-1");
    times.push_back(Clock::now() - start);
    if (!merged || (*merged)["projects"][0]["together"]["files"] != kParts * kFiles)
      state.SkipWithError("together didn't merge the 1,200 files");
    state.PauseTiming();
    // Puts back a fresh copy of the run and deletes the branch that was made, so every iteration
    // starts from the same state and does the full merge again.
    conductor::put(finished_run(r));
    sh(r.root, "git branch -D -q vorn/conductor-bench");
    state.ResumeTiming();
  }
  // Must go before the tick benchmark, where advance_all goes through the runs the conductor
  // holds.
  conductor::remove("c1-1");
  bench::report_ms(state, times);
}
BENCHMARK(Together6x200)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(15));

// The commands `together` runs, in one shell script.
void ShellScriptBaseline(benchmark::State& state) {
  const Repo& r = repo();
  // The merges happen in a worktree of their own, so the main checkout stays as it was. $g is left
  // unquoted on purpose of the shell's word splitting, which turns it back into git and its
  // options.
  std::string script =
      "set -e; g='git -c core.quotepath=off --literal-pathspecs'; w=.vorn/worktrees/bench-together; "
      "! $g rev-parse --verify --quiet refs/heads/vorn/conductor-bench >/dev/null; "
      "$g rev-parse --git-common-dir >/dev/null; mkdir -p .vorn/worktrees; "
      "$g worktree add --quiet -b vorn/conductor-bench $w " +
      r.base + "; ";
  // Without --no-ff the first part would only fast-forward, as its tip is a direct child of the
  // base; with it, each of the six makes a merge commit.
  for (int p = 1; p <= kParts; ++p)
    script +=
        "$g -C $w config --get user.name >/dev/null; $g -C $w config --get user.email >/dev/null; "
        "$g -C $w -c commit.gpgsign=false merge --no-ff --no-edit --no-verify -m 'Vorn: bring in part' " +
        r.tips[p - 1] + " >/dev/null; ";
  // The worktree goes before the branch is deleted below, because git won't delete a branch that
  // is checked out in one. The diff compares commits and needs no checkout.
  script += "$g worktree remove --force $w; $g diff --name-status --no-renames -z " + r.base +
            " vorn/conductor-bench >/dev/null";
  std::vector<Clock::duration> times;
  for (auto _ : state) {
    auto start = Clock::now();
    sh(r.root, script);
    times.push_back(Clock::now() - start);
    state.PauseTiming();
    // The next iteration's `worktree add -b` fails if the branch is still there.
    sh(r.root, "git branch -D -q vorn/conductor-bench");
    state.ResumeTiming();
  }
  bench::report_ms(state, times);
}
BENCHMARK(ShellScriptBaseline)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(15));

// Hands whose one task per run is still working.
class Working final : public conductor::Hands {
 public:
  // start() and retry() return errors, so a tick that tried either would get no new task.
  std::expected<conductor::Begun, std::string> start(const std::string&, const std::string&, const std::string&,
                                                     const std::optional<std::string>&) override {
    return std::unexpected("no starts here");
  }
  // Gives the same working state for any id, so no part ever finishes and each tick meets the same
  // runs as the one before.
  std::optional<task::Recap> recap(const std::string& id) override {
    return task::Recap{.task_id = id, .state = task::State::working, .line = "Working on it."};
  }
  std::expected<conductor::Begun, std::string> retry(const std::string&) override {
    return std::unexpected("no retries here");
  }
  std::vector<std::string> changed(const std::string&) override { return {}; }
  void forget(const std::string&) override {}
  void end(const std::string&) override {}
};

void TickOf10WaitingRuns(benchmark::State& state) {
  for (int i = 0; i < 10; ++i) {
    conductor::Run run{.run_id = "c2-" + std::to_string(i), .goal = "Goal", .name = "goal-" + std::to_string(i)};
    for (int p = 0; p < 4; ++p) {
      conductor::Part part{.plan = {.title = "Part", .kind = "claude", .folder = "/f", .instruction = "do"}};
      if (p == 0) {
        part.stage.is = conductor::Stage::Working;
        part.task_id = "t" + std::to_string(i);
      } else {
        // `after` holds part numbers, which count from 1, so {1} is the working part at p == 0.
        // That makes 10 working parts and 30 waiting ones over the ten runs.
        part.plan.after = {1};
      }
      run.parts.push_back(std::move(part));
    }
    conductor::insert(std::move(run));
  }
  Working hands;
  std::vector<Clock::duration> times;
  for (auto _ : state) {
    auto start = Clock::now();
    conductor::advance_all(hands);
    times.push_back(Clock::now() - start);
  }
  for (int i = 0; i < 10; ++i) conductor::remove("c2-" + std::to_string(i));
  bench::report_ms(state, times);
  state.counters["aim_ms"] = 1.0;
}
// With 2,000 ticks the p99 is the time at index 1979 of the sorted list; a smoke run has one tick,
// which is then both the median and the p99.
BENCHMARK(TickOf10WaitingRuns)->Unit(benchmark::kMicrosecond)->Iterations(bench::iterations(2000));

}  // namespace

BENCHMARK_MAIN();

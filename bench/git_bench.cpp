// The commit preview of a task that changed 500 files in a 20,000-file
// repository, side by side with `git status --porcelain` of the same 500
// paths (taken literally, as the preview takes them) as the baseline.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "git/preview.h"
#include "process/process.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// 100 * 200 = 20,000 files; the 500 changes come to five in each folder.
constexpr int kFolders = 100, kPerFolder = 200, kChanged = 500;

// Runs a setup script with the given environment in place of the process's own, and ends the
// process if it fails, so no timing starts on a half-made repository.
void sh(const fs::path& where, const std::string& script, const env::Env& env) {
  auto out = process::run({.program = "sh", .args = {"-c", script}, .cwd = where.string(), .from = &env});
  if (!out || !out->success()) std::abort();
}

struct Repo {
  fs::path root;
  env::Fixed env{env::process()};  // a home of its own: none of the person's git settings
  std::vector<task::Change> changes;
  std::vector<std::string> paths;
  ~Repo() {
    std::error_code ignored;
    fs::remove_all(root.parent_path(), ignored);
  }
};

// 20,000 committed files, 500 of them edited since, made once.
const Repo& repo() {
  static Repo made = [] {
    char pattern[] = "/tmp/git-bench-XXXXXX";
    Repo r{fs::path(mkdtemp(pattern)) / "app"};
    // Set in this copy of the environment only, so each git run has to be handed `env` to leave
    // the person's settings out.
    r.env.set("HOME", r.root.parent_path().string()).set("GIT_CONFIG_NOSYSTEM", "1");
    for (int d = 0; d < kFolders; ++d) {
      fs::create_directories(r.root / "src" / std::to_string(d));
      for (int f = 0; f < kPerFolder; ++f)
        std::ofstream(r.root / "src" / std::to_string(d) / (std::to_string(f) + ".txt")) << "file " << d << f << "\n";
    }
    sh(r.root,
       "git init -q -b main && git config user.name Bench && git config user.email b@example.invalid && "
       "git add -A && git commit -qm files",
       r.env);
    for (int i = 0; i < kChanged; ++i) {
      // i % 100 picks the folder and i / 100 the file, so i = 237 is src/37/2.txt. No path comes
      // twice while kChanged is at most 20,000.
      auto path = "src/" + std::to_string(i % kFolders) + "/" + std::to_string(i / kFolders) + ".txt";
      // Appending keeps the committed line and makes the file longer, so git can tell the edit by
      // size alone.
      std::ofstream(r.root / path, std::ios::app) << "changed\n";
      // Both lists get the same path, so the preview and the git baseline are asked about the same
      // 500 files.
      r.changes.push_back({path, "edited"});
      r.paths.push_back(path);
    }
    return r;
  }();
  return made;
}

void TaskCommitPreview(benchmark::State& state) {
  const Repo& r = repo();
  commit::words::Told told{"edit the files", "Done.", {}, ""};
  std::vector<std::string> before;
  std::vector<Clock::duration> times;
  for (auto _ : state) {
    auto start = Clock::now();
    auto shown = commit::preview(r.root.string(), r.changes, before, told, r.env);
    times.push_back(Clock::now() - start);
    // Checked after the time is taken. A preview that left files out would look fast for the wrong
    // reason.
    if (shown.files.size() != kChanged) state.SkipWithError("the preview didn't list the 500 files");
  }
  bench::report_ms(state, times);
}
BENCHMARK(TaskCommitPreview)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(30));

void GitStatusBaseline(benchmark::State& state) {
  const Repo& r = repo();
  // Built once, outside the loop, so only starting git, its work and reading its output are timed.
  process::Command status{.program = "git",
                          .args = {"-C", r.root.string(), "--literal-pathspecs", "status", "--porcelain", "--"},
                          .from = &r.env};
  // The paths must come last: after "--" git takes every argument as a path and none as an option.
  status.args.insert(status.args.end(), r.paths.begin(), r.paths.end());
  status.env = {{"GIT_OPTIONAL_LOCKS", "0"}};  // read-only, as the preview's reads are
  std::vector<Clock::duration> times;
  for (auto _ : state) {
    auto start = Clock::now();
    auto out = process::run(status);
    times.push_back(Clock::now() - start);
    if (!out || !out->success()) state.SkipWithError("git status failed");
  }
  bench::report_ms(state, times);
}
// The same number of iterations as the preview, so the two medians and p99s rest on equally many
// samples.
BENCHMARK(GitStatusBaseline)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(30));

}  // namespace

BENCHMARK_MAIN();

// Packing, side by side with the tool it stands in for: a folder of
// 10,000 files (200 MB) against `tar -cf - | zstd -3` of it (aim: 1.3x its
// time at most). Sealing is measured by seal_bench.
// Run by hand: build/bench/transfer_bench (the folder is made once, in
// $TMPDIR, and removed at the end).
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench_support.h"
#include "process/process.h"
#include "transfer/pack/pack.h"

namespace {

namespace fs = std::filesystem;

using bench::content;

struct Folder {
  fs::path root;
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "vorn-pack-bench-XXXXXX").string();
    root = mkdtemp(pattern.data());
    for (int i = 0; i < 10000; ++i) {
      auto path = root / "project" / fmt::format("dir{}", i / 100) / fmt::format("file{}.txt", i);
      fs::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary) << content(20000, i);
    }
    setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
    fs::permissions(root, fs::perms::owner_all);
  }
  ~Folder() { fs::remove_all(root); }
};

Folder& folder() {
  static Folder f;
  return f;
}

void PackFolder(benchmark::State& state) {
  auto& f = folder();
  for (auto _ : state) {
    auto reporter = transfer::Reporter::quiet();
    auto packed = transfer::pack::pack({f.root / "project"}, {.mac_name = "bench", .day = "today"}, reporter);
    if (!packed) state.SkipWithError(transfer::to_string(packed.error()).c_str());
    benchmark::DoNotOptimize(packed);
  }
  state.SetBytesProcessed(state.iterations() * 200000000);
}
BENCHMARK(PackFolder)->Unit(benchmark::kMillisecond)->MinTime(5);

void TarZstd(benchmark::State& state) {
  auto& f = folder();
  for (auto _ : state) {
    auto out = process::run(
        {.program = "sh", .args = {"-c", "tar -cf - project | zstd -3 -q > tar.zst"}, .cwd = f.root.string()});
    if (!out || !out->success()) state.SkipWithError("tar | zstd failed");
  }
  state.SetBytesProcessed(state.iterations() * 200000000);
}
BENCHMARK(TarZstd)->Unit(benchmark::kMillisecond)->MinTime(5);

}  // namespace

BENCHMARK_MAIN();

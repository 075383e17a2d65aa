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

// 10,000 files of 20 KB; the smoke run packs 100, once each way.
const int kFiles = static_cast<int>(bench::rounds(10000, 100));
const int64_t kBytes = int64_t{kFiles} * 20000;

void shape(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond);
  if (bench::smoke())
    b->Iterations(1);
  else
    b->MinTime(5);
}

struct Folder {
  fs::path root;
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "vorn-pack-bench-XXXXXX").string();
    root = mkdtemp(pattern.data());
    for (int i = 0; i < kFiles; ++i) {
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
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(PackFolder)->Apply(shape);

void TarZstd(benchmark::State& state) {
  auto& f = folder();
  for (auto _ : state) {
    auto out = process::run(
        {.program = "sh", .args = {"-c", "tar -cf - project | zstd -3 -q > tar.zst"}, .cwd = f.root.string()});
    if (!out || !out->success()) state.SkipWithError("tar | zstd failed");
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(TarZstd)->Apply(shape);

}  // namespace

BENCHMARK_MAIN();

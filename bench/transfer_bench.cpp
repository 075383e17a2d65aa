// Packing and sealing, side by side with the tools they stand in for:
// packing a folder of 10,000 files (200 MB) against `tar -cf - | zstd -3`
// of it (aim: 1.3x its time at most), and sealing 64 KiB chunks against
// OpenSSL's ChaCha20-Poly1305 alone (aim: at least 0.7x its speed).
// Run by hand: build/bench/transfer_bench (the folder is made once, in
// $TMPDIR, and removed at the end).
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench_support.h"
#include "common/hpke.h"
#include "process/process.h"
#include "transfer/pack/pack.h"
#include "transfer/seal/seal.h"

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

void SealFile(benchmark::State& state) {
  auto& f = folder();
  auto plain = f.root / "plain", sealed = f.root / "sealed";
  std::ofstream(plain, std::ios::binary) << content(64 << 20, 1);
  transfer::seal::Keys keys;
  keys.own = hpke::derive_private("mac");
  keys.peer = *hpke::public_of(hpke::derive_private("cloud"));
  for (auto _ : state) {
    auto reporter = transfer::Reporter::quiet();
    benchmark::DoNotOptimize(transfer::seal::seal_file(plain, sealed, "t-1", false, keys, reporter));
  }
  state.SetBytesProcessed(state.iterations() * (int64_t{64} << 20));
}
BENCHMARK(SealFile)->Unit(benchmark::kMillisecond);

// What `openssl speed -evp chacha20-poly1305` measures at 64 KiB.
void ChaChaAlone(benchmark::State& state) {
  std::string block(65536, 'x');
  unsigned char key[32] = {}, iv[12] = {}, tag[16];
  int len = 0;
  for (auto _ : state) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_chacha20_poly1305(), nullptr, key, iv);
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(block.data()), &len,
                      reinterpret_cast<unsigned char*>(block.data()), static_cast<int>(block.size()));
    EVP_EncryptFinal_ex(ctx, tag, &len);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, 16, tag);
    EVP_CIPHER_CTX_free(ctx);
  }
  state.SetBytesProcessed(state.iterations() * 65536);
}
BENCHMARK(ChaChaAlone);

}  // namespace

BENCHMARK_MAIN();

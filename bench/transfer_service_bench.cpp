// The transfer service client and change sets, side by side with what they
// stand against:
//   - uploading a 500 MB sealed file in parts to the transfer stand-in
//     (HTTPS on loopback) against `curl -T` of the same file to the same
//     stand-in (aim: at least 0.9x curl's speed);
//   - downloading those 500 MB from their parts at a stand-in that keeps
//     them against `curl` fetching the same parts into files, in turn run
//     by run, the first run the process's first download (aim: never
//     slower than curl);
//   - packing a change set of 10 changed files in a folder of 10,000 files
//     (200 MB) against packing the whole folder (aim: under 0.1x its time).
// Each is run as single-iteration repetitions; median and p99 stand side by
// side. Run by hand: build/bench/transfer_service_bench (its files are made
// once in $TMPDIR and removed at the end).
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "process/process.h"
#include "transfer/changes/changes.h"
#include "transfer/pack/pack.h"
#include "transfer/service/service.h"
#include "transfer_standin.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The smoke run's 20 MB are still three parts, the last one short; its
// folder of 100 files still has 10 changed.
const uint64_t sealed_size = static_cast<uint64_t>(bench::rounds(500, 20)) * 1'000'000;
const int kFiles = static_cast<int>(bench::rounds(10000, 100));

using bench::content;
using bench::p99;

struct Fixture {
  fs::path root;
  std::unique_ptr<services::transfer::Standin> standin;
  fs::path sealed, cert, folder;
  transfer::changes::SendBase base;

  // A second stand-in that keeps what it gets, and the download slots of
  // the sealed file stored there once.
  std::unique_ptr<services::transfer::Standin> keeping;
  fs::path keeping_cert;
  std::optional<transfer::service::Slots> stored;

  Fixture() {
    std::string pattern = (fs::temp_directory_path() / "vorn-service-bench-XXXXXX").string();
    root = mkdtemp(pattern.data());
    fs::permissions(root, fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
    standin = std::move(*services::transfer::Standin::start({.keep = false}));
    standin->serve_in_background();
    cert = root / "cert.pem";
    std::ofstream(cert) << standin->certificate_pem();
  }
  // Ciphertext looks random: so does this.
  const fs::path& sealed_file() {
    if (!sealed.empty()) return sealed;
    sealed = root / "sealed";
    std::ofstream out(sealed, std::ios::binary);
    std::string block(1 << 20, '\0');
    uint64_t x = 88172645463325252ull;
    for (uint64_t written = 0; written < sealed_size; written += block.size()) {
      for (auto& c : block) x ^= x << 13, x ^= x >> 7, x ^= x << 17, c = static_cast<char>(x);
      out.write(block.data(), static_cast<std::streamsize>(std::min<uint64_t>(block.size(), sealed_size - written)));
    }
    out.close();
    // On disk before any run: its write-back would slow whichever download came first.
    const int fd = ::open(sealed.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fdatasync(fd) != 0) std::abort();
    ::close(fd);
    return sealed;
  }
  // The folder with 10 files changed since its base.
  const fs::path& project() {
    if (!folder.empty()) return folder;
    folder = root / "project";
    for (int i = 0; i < kFiles; ++i) {
      auto path = folder / fmt::format("dir{}", i / 100) / fmt::format("file{}.txt", i);
      fs::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary) << content(20000, i);
    }
    base = *transfer::changes::SendBase::now(folder);
    for (int i = 0; i < kFiles; i += kFiles / 10)
      std::ofstream(folder / fmt::format("dir{}", i / 100) / fmt::format("file{}.txt", i), std::ios::binary)
          << content(20100, i + 7);
    return folder;
  }
  const transfer::service::Slots& stored_slots() {
    if (stored) return *stored;
    keeping = std::move(*services::transfer::Standin::start({}));
    keeping->serve_in_background();
    keeping_cert = root / "keeping.pem";
    std::ofstream(keeping_cert) << keeping->certificate_pem();
    auto service = keeping_client();
    auto slots = service.create(sealed_size, std::nullopt, std::nullopt);
    auto reporter = transfer::Reporter::quiet();
    if (!slots || !service.upload(*slots, sealed_file(), reporter)) std::abort();
    stored = *service.fetch(slots->transfer_id);
    return *stored;
  }
  transfer::service::Service keeping_client() {
    transfer::service::Service service(keeping->url(), false, [] { return transfer::Result<std::string>("Bearer x"); });
    service.trust(keeping_cert);
    return service;
  }
  ~Fixture() {
    keeping.reset();
    standin.reset();
    fs::remove_all(root);
  }
  transfer::service::Service client() {
    transfer::service::Service service(standin->url(), false, [] { return transfer::Result<std::string>("Bearer x"); });
    service.trust(cert);
    return service;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

template <class F>
void timed(benchmark::State& state, F&& body) {
  for (auto _ : state) {
    auto start = Clock::now();
    if (!body()) state.SkipWithError("failed");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}

void UploadSealed(benchmark::State& state) {
  auto& f = fixture();
  auto service = f.client();
  f.sealed_file();
  timed(state, [&] {
    auto slots = service.create(sealed_size, std::nullopt, std::nullopt);
    auto reporter = transfer::Reporter::quiet();
    return slots && service.upload(*slots, f.sealed_file(), reporter).has_value();
  });
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sealed_size));
}

void CurlPut(benchmark::State& state) {
  auto& f = fixture();
  f.sealed_file();
  timed(state, [&] {
    auto out = process::run({.program = "curl",
                             .args = {"-sS", "-o", "/dev/null", "--cacert", f.cert.string(), "-T",
                                      f.sealed_file().string(), f.standin->url() + "/sink"},
                             .timeout = std::chrono::minutes(5)});
    return out && out->success();
  });
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sealed_size));
}

// The curl command fetching every part of `slots` into its own file.
std::vector<std::string> curl_get(const Fixture& f, const transfer::service::Slots& slots) {
  std::vector<std::string> args = {"-sS", "--cacert", f.keeping_cert.string()};
  for (const auto& part : slots.parts) {
    args.push_back("-o");
    args.push_back((f.root / fmt::format("curl.{}", part.n)).string());
    args.push_back(part.url);
  }
  return args;
}

// Our download and curl's of the same parts in turn, run by run, the
// first run this process's first download. Counters: each side's median
// and p99 in ms, and curl's time over ours (above 1: faster than curl)
// for the first run and the slowest.
void DownloadBesideCurl(benchmark::State& state) {
  auto& f = fixture();
  const auto& slots = f.stored_slots();
  auto service = f.keeping_client();
  const auto args = curl_get(f, slots);
  std::vector<Clock::duration> ours, curl;
  std::vector<double> ratios;
  for (auto _ : state) {
    auto start = Clock::now();
    auto reporter = transfer::Reporter::quiet();
    auto got = service.download(slots, f.root / "fetched", reporter);
    ours.push_back(Clock::now() - start);
    if (!got || *got != sealed_size) state.SkipWithError("the download failed");
    start = Clock::now();
    auto out = process::run({.program = "curl", .args = args, .timeout = std::chrono::minutes(5)});
    curl.push_back(Clock::now() - start);
    if (!out || !out->success()) state.SkipWithError("curl failed");
    ratios.push_back(std::chrono::duration<double>(curl.back()) / std::chrono::duration<double>(ours.back()));
  }
  if (ratios.empty()) return;
  state.counters["first_x_curl"] = ratios.front();
  state.counters["lowest_x_curl"] = *std::min_element(ratios.begin(), ratios.end());
  bench::report_ms(state, std::move(ours));
  bench::report_ms(state, std::move(curl), "curl_");
}

void ChangeSet(benchmark::State& state) {
  auto& f = fixture();
  f.project();
  timed(state, [&] {
    auto reporter = transfer::Reporter::quiet();
    auto packed = transfer::changes::pack_changes(
        f.project(), f.base, transfer::changes::ChangeOptions::make("bench:1", 1, "project", "bench"), reporter);
    return packed && packed->manifest.files == 10;
  });
}

void FullPack(benchmark::State& state) {
  auto& f = fixture();
  f.project();
  timed(state, [&] {
    auto reporter = transfer::Reporter::quiet();
    return transfer::pack::pack({f.project()}, {.mac_name = "bench", .day = "today"}, reporter).has_value();
  });
}

void shape(benchmark::internal::Benchmark* b, int repetitions) {
  b->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(bench::iterations(1))
      ->Repetitions(bench::iterations(repetitions))
      ->ComputeStatistics("p99", p99)
      ->ReportAggregatesOnly(true);
}

BENCHMARK(UploadSealed)->Apply([](auto* b) { shape(b, 10); });
BENCHMARK(CurlPut)->Apply([](auto* b) { shape(b, 10); });
BENCHMARK(DownloadBesideCurl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(6));
BENCHMARK(ChangeSet)->Apply([](auto* b) { shape(b, 30); });
BENCHMARK(FullPack)->Apply([](auto* b) { shape(b, 30); });

}  // namespace

BENCHMARK_MAIN();

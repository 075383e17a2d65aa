// Sealing a 64 MiB file beside `openssl speed -evp chacha20-poly1305` at
// 16 KiB blocks, in one run (aim: at least 0.7 of its speed), and beside a
// plain copy of the same file in 4 MiB blocks, which is what the disk
// allows whatever the cipher. Counters: median_ms and p99_ms of one seal,
// seal_MBps at the median, openssl_MBps as the tool printed it, copy_MBps
// at the copies' median, and the ratios seal/openssl and seal/copy. The
// file, the sealed file and the copy are written in a temporary folder
// removed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "common/hpke.h"
#include "process/process.h"
#include "transfer/seal/seal.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kBytes = std::int64_t{64} << 20;

// Bytes a second from the tool's last line: "ChaCha20-Poly1305 ... 2172000.00k"
// (thousands of bytes a second); 0 when it didn't say.
double openssl_speed() {
  auto ran = process::run({.program = "openssl",
                           .args = {"speed", "-evp", "chacha20-poly1305", "-bytes", "16384", "-seconds", "3"},
                           .timeout = std::chrono::seconds(60)});
  if (!ran || !ran->success()) return 0;
  std::istringstream lines(ran->out);
  double speed = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.size() < 17) continue;
    std::string lower = line.substr(0, 17);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower != "chacha20-poly1305") continue;
    const auto last = line.find_last_of(' ');
    try {
      speed = std::stod(line.substr(last + 1)) * 1000;
    } catch (...) {
      speed = 0;
    }
  }
  return speed;
}

// The median time of copying `from` to `to` in 4 MiB reads and writes.
Clock::duration copy_median(const fs::path& from, const fs::path& to, int times) {
  std::vector<Clock::duration> took;
  std::vector<char> block(4 << 20);
  for (int i = 0; i < times; ++i) {
    const auto start = Clock::now();
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    for (ssize_t n; in >= 0 && out >= 0 && (n = ::read(in, block.data(), block.size())) > 0;)
      if (::write(out, block.data(), static_cast<size_t>(n)) != n) break;
    if (in >= 0) ::close(in);
    if (out >= 0) ::close(out);
    took.push_back(Clock::now() - start);
  }
  std::sort(took.begin(), took.end());
  return took[took.size() / 2];
}

void SealFile(benchmark::State& state) {
  std::string pattern = (fs::temp_directory_path() / "vorn-seal-bench-XXXXXX").string();
  const fs::path root = mkdtemp(pattern.data());
  const auto plain = root / "plain", sealed = root / "sealed";
  std::ofstream(plain, std::ios::binary) << bench::content(static_cast<size_t>(kBytes), 1);
  transfer::seal::Keys keys;
  keys.own = hpke::derive_private("mac");
  keys.peer = *hpke::public_of(hpke::derive_private("cloud"));
  std::vector<Clock::duration> times;
  for (auto _ : state) {
    auto reporter = transfer::Reporter::quiet();
    const auto start = Clock::now();
    auto done = transfer::seal::seal_file(plain, sealed, "t-1", false, keys, reporter);
    times.push_back(Clock::now() - start);
    if (!done) state.SkipWithError(transfer::to_string(done.error()).c_str());
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
  bench::report_ms(state, times);
  const double seal = static_cast<double>(kBytes) / (state.counters["median_ms"] / 1000) / 1e6;
  const double tool = openssl_speed() / 1e6;
  state.counters["seal_MBps"] = seal;
  state.counters["openssl_MBps"] = tool;
  state.counters["ratio"] = tool > 0 ? seal / tool : 0;
  const double copy = static_cast<double>(kBytes) /
                      std::chrono::duration<double>(copy_median(plain, root / "copy", 30)).count() / 1e6;
  state.counters["copy_MBps"] = copy;
  state.counters["seal_over_copy"] = seal / copy;
  fs::remove_all(root);
}
BENCHMARK(SealFile)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

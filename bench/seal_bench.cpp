// Sealing beside what OpenSSL's own `openssl speed` does of the same
// work, each measured in one run with the tool run as a child after it:
// - SealFile: a 64 MiB transfer file beside `-evp chacha20-poly1305` at
//   16 KiB blocks (aim: at least 0.7 of its speed), and beside a plain copy
//   of the same file in 4 MiB blocks, which is what the files allow whatever
//   the cipher. Counters: median_ms and p99_ms of one seal, seal_MBps at the
//   median, openssl_MBps as the tool printed it, copy_MBps at the copies'
//   median, and the ratios seal/openssl and seal/copy. The file, the sealed
//   file and the copy are written in a temporary folder on a memory file
//   system (/dev/shm; on_tmpfs is 1 when it is one), so that no disk bounds
//   the figure, and removed at the end; each seal and copy writes a new
//   file.
// - Envelope64KiB: 64 KiB through an HPKE context's seal and open, beside
//   `-evp chacha20-poly1305` at 64 KiB blocks (aim: at least 0.7), and the
//   whole relay envelope of 64 KiB (key agreement and base64 too) beside
//   the cipher's time plus that of the X25519 operations it needs at the
//   tool's rate.
// - Envelope1KiB: relay envelopes of 1 KiB sealed and opened in both modes
//   beside `ecdhx25519` doing the X25519 operations each needs (aim: at
//   least 0.5): auth seal 3 (the ephemeral key and two agreements), auth
//   open 2, base seal 2, base open 1.
// - VerifyP256: a phone's signature checked from its base64 texts beside
//   `ecdsap256`'s verifications (aim: at least 0.8).
// Times are medians and p99s in microseconds (`<series>_median_us`,
// `<series>_p99_us`); `<series>_ratio` is the tool's time over ours.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <stdlib.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "cloud/seal/seal.h"
#include "common/base64.h"
#include "common/hpke.h"
#include "common/p256.h"
#include "common/relay_labels.h"
#include "process/process.h"
#include "transfer/seal/seal.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The smoke run seals 1 MiB, a few messages each way, and gives openssl's
// timings their shortest run.
const std::int64_t kBytes = bench::rounds(64, 1) << 20;
const std::string kToolSeconds = std::to_string(bench::rounds(3, 1));

// The last figure of the last line of `openssl <args>` that holds
// `marker` (in lower case): "ChaCha20-Poly1305 ... 2172000.00k" (thousands
// of bytes a second), "253 bits ecdh (X25519) 0.0000s 26859.2" (operations
// a second), "256 bits ecdsa (nistp256) ... 40095.9 13542.9" (verifications
// a second); 0 when it didn't say.
double openssl_figure(std::vector<std::string> args, std::string_view marker) {
  auto ran = process::run({.program = "openssl", .args = std::move(args), .timeout = std::chrono::seconds(60)});
  if (!ran || !ran->success()) return 0;
  std::istringstream lines(ran->out);
  double figure = 0;
  for (std::string line; std::getline(lines, line);) {
    std::string lower = line;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find(marker) == std::string::npos) continue;
    const auto last = line.find_last_of(' ');
    try {
      figure = std::stod(line.substr(last + 1)) * (line.back() == 'k' ? 1000 : 1);
    } catch (...) {
      figure = 0;
    }
  }
  return figure;
}

// Bytes a second of the tool's ChaCha20-Poly1305 at `block` bytes.
double openssl_speed(int block = 16384) {
  return openssl_figure(
      {"speed", "-evp", "chacha20-poly1305", "-bytes", std::to_string(block), "-seconds", kToolSeconds},
      "chacha20-poly1305");
}

// Puts `<name>_median_us` and `<name>_p99_us` of `times`; gives the median in seconds.
double report_us(benchmark::State& state, const std::string& name, std::vector<Clock::duration> times) {
  std::sort(times.begin(), times.end());
  auto at = [&](double q) {
    return times.empty() ? 0.0
                         : std::chrono::duration<double>(times[static_cast<size_t>(q * (times.size() - 1))]).count();
  };
  state.counters[name + "_median_us"] = at(0.5) * 1e6;
  state.counters[name + "_p99_us"] = at(0.99) * 1e6;
  return at(0.5);
}

// The tool's time over ours, 0 when either is missing.
double ratio(double tool_s, double ours_s) { return tool_s > 0 && ours_s > 0 ? tool_s / ours_s : 0; }

template <class Bytes>
std::string base64_of(const Bytes& bytes) {
  return base64::encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The median time of copying `from` to `to` in 4 MiB reads and writes.
Clock::duration copy_median(const fs::path& from, const fs::path& to, int times) {
  std::vector<Clock::duration> took;
  std::vector<char> block(4 << 20);
  for (int i = 0; i < times; ++i) {
    fs::remove(to);  // freeing the last copy's pages is no part of copying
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

bool on_tmpfs(const fs::path& folder) {
  struct statfs st {};
  return ::statfs(folder.c_str(), &st) == 0 && st.f_type == TMPFS_MAGIC;
}

// /dev/shm where it is a memory file system, else the temporary folder.
fs::path memory_folder() {
  const fs::path shm = "/dev/shm";
  return on_tmpfs(shm) && ::access(shm.c_str(), W_OK) == 0 ? shm : fs::temp_directory_path();
}

void SealFile(benchmark::State& state) {
  std::string pattern = (memory_folder() / "vorn-seal-bench-XXXXXX").string();
  const fs::path root = mkdtemp(pattern.data());
  state.counters["on_tmpfs"] = on_tmpfs(root) ? 1 : 0;
  const auto plain = root / "plain", sealed = root / "sealed";
  std::ofstream(plain, std::ios::binary) << bench::content(static_cast<size_t>(kBytes), 1);
  transfer::seal::Keys keys;
  keys.own = hpke::derive_private("mac");
  keys.peer = *hpke::public_of(hpke::derive_private("cloud"));
  std::vector<Clock::duration> times;
  for (auto _ : state) {
    auto reporter = transfer::Reporter::quiet();
    fs::remove(sealed);  // freeing the last seal's pages is no part of sealing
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
  const double copy =
      static_cast<double>(kBytes) /
      std::chrono::duration<double>(copy_median(plain, root / "copy", static_cast<int>(bench::rounds(30, 1)))).count() /
      1e6;
  state.counters["copy_MBps"] = copy;
  state.counters["seal_over_copy"] = seal / copy;
  fs::remove_all(root);
}
BENCHMARK(SealFile)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(30))->UseRealTime();

cloud::seal::KeyPair key_pair(std::string_view seed) {
  return *cloud::seal::KeyPair::from_private_b64(base64_of(hpke::derive_private(seed)));
}

void Envelope64KiB(benchmark::State& state) {
  constexpr size_t size = 64 << 10;
  const int times = static_cast<int>(bench::rounds(400, 4));
  const std::string plain = bench::content(size, 2);
  const auto room = key_pair("room"), device = key_pair("device");
  std::vector<Clock::duration> seal_times, open_times, envelope_seal_times, envelope_open_times;
  for (auto _ : state) {
    auto sender = hpke::setup_auth_sender(device.public_key(), room.private_key(), relay_labels::info);
    auto receiver = hpke::setup_auth_receiver(sender->enc, device.private_key(), room.public_key(), relay_labels::info);
    for (int i = 0; i < times; ++i) {
      auto start = Clock::now();
      auto ct = sender->context.seal("aad", plain);
      seal_times.push_back(Clock::now() - start);
      start = Clock::now();
      auto opened = receiver->open("aad", *ct);
      open_times.push_back(Clock::now() - start);
      if (!opened || opened->size() != size) state.SkipWithError("a message didn't open");
    }
    for (int i = 0; i < times / 4; ++i) {
      auto start = Clock::now();
      auto envelope = cloud::seal::seal(plain, "r1", "mac", "d1", 600, device.public_key(), &room);
      envelope_seal_times.push_back(Clock::now() - start);
      start = Clock::now();
      auto opened = cloud::seal::open(*envelope, device, room.public_key());
      envelope_open_times.push_back(Clock::now() - start);
      if (!opened || *opened != plain) state.SkipWithError("an envelope didn't open");
    }
  }
  const double seal = report_us(state, "seal", seal_times);
  const double open = report_us(state, "open", open_times);
  const double envelope_seal = report_us(state, "envelope_seal", envelope_seal_times);
  const double envelope_open = report_us(state, "envelope_open", envelope_open_times);
  const double tool = openssl_speed(static_cast<int>(size));
  const double x25519 = openssl_figure({"speed", "-seconds", kToolSeconds, "ecdhx25519"}, "ecdh (x25519)");
  state.counters["openssl_MBps"] = tool / 1e6;
  state.counters["seal_MBps"] = size / seal / 1e6;
  state.counters["open_MBps"] = size / open / 1e6;
  const double cipher_s = tool > 0 ? size / tool : 0;
  state.counters["seal_ratio"] = ratio(cipher_s, seal);
  state.counters["open_ratio"] = ratio(cipher_s, open);
  state.counters["envelope_seal_ratio"] = x25519 > 0 ? ratio(cipher_s + 3 / x25519, envelope_seal) : 0;
  state.counters["envelope_open_ratio"] = x25519 > 0 ? ratio(cipher_s + 2 / x25519, envelope_open) : 0;
}
BENCHMARK(Envelope64KiB)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(1))->UseRealTime();

void Envelope1KiB(benchmark::State& state) {
  const int times = static_cast<int>(bench::rounds(2000, 2));
  const std::string plain = bench::content(1024, 3);
  const auto room = key_pair("room"), device = key_pair("device");
  std::vector<Clock::duration> auth_seal, auth_open, base_seal, base_open;
  for (auto _ : state) {
    for (int i = 0; i < times; ++i) {
      auto start = Clock::now();
      auto auth = cloud::seal::seal(plain, "r1", "mac", "d1", 600, device.public_key(), &room);
      auth_seal.push_back(Clock::now() - start);
      start = Clock::now();
      auto auth_plain = cloud::seal::open(*auth, device, room.public_key());
      auth_open.push_back(Clock::now() - start);
      start = Clock::now();
      auto base = cloud::seal::seal(plain, "r1", "d1", "mac", 600, room.public_key());
      base_seal.push_back(Clock::now() - start);
      start = Clock::now();
      auto base_plain = cloud::seal::open(*base, room);
      base_open.push_back(Clock::now() - start);
      if (!auth_plain || !base_plain || *auth_plain != plain || *base_plain != plain)
        state.SkipWithError("an envelope didn't open");
    }
  }
  const double x25519 = openssl_figure({"speed", "-seconds", kToolSeconds, "ecdhx25519"}, "ecdh (x25519)");
  state.counters["openssl_x25519_per_s"] = x25519;
  const double op = x25519 > 0 ? 1 / x25519 : 0;
  state.counters["auth_seal_ratio"] = ratio(3 * op, report_us(state, "auth_seal", auth_seal));
  state.counters["auth_open_ratio"] = ratio(2 * op, report_us(state, "auth_open", auth_open));
  state.counters["base_seal_ratio"] = ratio(2 * op, report_us(state, "base_seal", base_seal));
  state.counters["base_open_ratio"] = ratio(1 * op, report_us(state, "base_open", base_open));
}
BENCHMARK(Envelope1KiB)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(1))->UseRealTime();

void VerifyP256(benchmark::State& state) {
  const int times = static_cast<int>(bench::rounds(2000, 2));
  auto key = p256::SigningKey::generate();
  using namespace std::string_literals;
  const std::string message =
      "v1\0r1\0d1\0q1\0"
      "2\0"
      "7\0"
      "1700000000"s;
  const auto key_text = base64_of(key->public_key());
  const auto signature = base64_of(*key->sign(message));
  std::vector<Clock::duration> took;
  for (auto _ : state) {
    for (int i = 0; i < times; ++i) {
      const auto start = Clock::now();
      const bool good = cloud::seal::verify_p256(key_text, message, signature);
      took.push_back(Clock::now() - start);
      if (!good) state.SkipWithError("the signature didn't verify");
    }
  }
  const double verify = report_us(state, "verify", took);
  const double tool = openssl_figure({"speed", "-seconds", kToolSeconds, "ecdsap256"}, "ecdsa (nistp256)");
  state.counters["openssl_verify_per_s"] = tool;
  state.counters["verify_ratio"] = tool > 0 ? ratio(1 / tool, verify) : 0;
}
BENCHMARK(VerifyP256)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(1))->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

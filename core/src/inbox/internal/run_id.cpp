/*
 * Hashes the creation time under a random key that lasts as long as the process.
 */
#include "inbox/internal/run_id.h"

#include <array>
#include <cstdint>
#include <random>

#include <fmt/format.h>

#include "common/siphash.h"

namespace inbox {
namespace {

const siphash::Key& process_key() {
  static const siphash::Key key = [] {
    std::random_device random;
    // One draw gives 32 bits, so two are joined for each 64-bit half.
    auto draw = [&] { return (std::uint64_t{random()} << 32) | random(); };
    return siphash::Key{draw(), draw()};
  }();
  return key;
}

}  // namespace

std::string make_run_id(clocks::Wall created) {
  const auto nanos = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(created.time_since_epoch()).count());
  std::array<std::uint8_t, 8> bytes{};
  // Lowest byte first on every machine: 0x0102 becomes 02, 01, then six zeros.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(nanos >> (8 * i));
  return fmt::format("{:016x}", siphash::hash13(process_key(), bytes));
}

}  // namespace inbox

// SipHash-1-3, the keyed 64-bit hash used where a short stable digest of
// bytes is wanted (run ids, content versions).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace siphash {

struct Key {
  std::uint64_t k0 = 0;  // the key's first eight bytes, little-endian
  std::uint64_t k1 = 0;
};

std::uint64_t hash13(const Key& key, std::span<const std::uint8_t> bytes);
std::uint64_t hash13(const Key& key, std::string_view bytes);

}  // namespace siphash

/*
 * Computes a keyed 64-bit SipHash-1-3: the key seeds four words of state, each eight-byte word of
 * input is mixed in with one round, and three more rounds finish the result. The text overload
 * views its characters as bytes, so both overloads agree on the same input.
 */
#include "common/siphash.h"

#include <bit>

namespace siphash {
namespace {

struct State {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void compress(std::uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

std::uint64_t little_endian(std::span<const std::uint8_t> bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) value |= std::uint64_t{bytes[i]} << (8 * i);
  return value;
}

}  // namespace

std::uint64_t hash13(const Key& key, std::span<const std::uint8_t> bytes) {
  State s{key.k0 ^ 0x736f6d6570736575, key.k1 ^ 0x646f72616e646f6d, key.k0 ^ 0x6c7967656e657261,
          key.k1 ^ 0x7465646279746573};
  const std::size_t whole = bytes.size() - bytes.size() % 8;
  for (std::size_t at = 0; at < whole; at += 8) s.compress(little_endian(bytes.subspan(at, 8)));
  // Runs even for empty input. Eleven bytes give one full word, then this word with three bytes at
  // the bottom and 11 in the top byte.
  s.compress((std::uint64_t{bytes.size() & 0xff} << 56) | little_endian(bytes.subspan(whole)));
  s.v2 ^= 0xff;
  for (int i = 0; i < 3; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::uint64_t hash13(const Key& key, std::string_view bytes) {
  return hash13(key, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace siphash

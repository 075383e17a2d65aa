/*
 * Spells random bytes as hexadecimal text, the high four bits of each first, so 0x3a becomes "3a".
 */
#include "vornshared/relay/relay_random.h"

#include "vornshared/runtime/random.h"

namespace VornShared::RelayRandom {

std::string hex(std::size_t count) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * count);
  for (unsigned char b : randomBytes(count)) {
    out += digits[b >> 4];
    out += digits[b & 0x0f];
  }
  return out;
}

}  // namespace VornShared::RelayRandom

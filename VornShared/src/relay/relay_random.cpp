#include "relay/relay_random.h"

#include <openssl/rand.h>

#include <cstdlib>
#include <vector>

namespace VornShared::RelayRandom {

std::string hex(std::size_t count) {
  std::vector<unsigned char> bytes(count);
  // A generator that can't be seeded leaves nothing safe to hand out.
  if (count > 0 && RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) std::abort();
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * count);
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 0x0f];
  }
  return out;
}

}  // namespace VornShared::RelayRandom

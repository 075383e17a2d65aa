// SipHash-1-3 against the reference implementation's values.
#include <gtest/gtest.h>

#include <string>

#include "common/siphash.h"

namespace {

// The key's two words are its bytes in little-endian order, so 00 01 .. 07 becomes
// 0x0706050403020100.
TEST(SipHash, KnownValues) {
  // The key 00 01 .. 0f and the messages 00 01 .. (n-1).
  const siphash::Key key{0x0706050403020100, 0x0f0e0d0c0b0a0908};
  // SipHash takes eight bytes at a time, so the lengths cover no input, a lone byte, one full
  // word, a word with seven bytes over, and two full words.
  struct Case {
    std::size_t length;
    std::uint64_t hash;
  } cases[] = {{0, 0xabac0158050fc4dc},
               {1, 0xc9f49bf37d57ca93},
               {8, 0x369095118d299a8e},
               {15, 0xd320d86d2a519956},
               {16, 0xcc4fdd1a7d908b66}};
  for (const auto& c : cases) {
    std::string message;
    for (std::size_t i = 0; i < c.length; ++i) message.push_back(static_cast<char>(i));
    EXPECT_EQ(siphash::hash13(key, message), c.hash) << c.length;
  }
  EXPECT_EQ(siphash::hash13(siphash::Key{}, ""), 0xd1fba762150c532c);
}

}  // namespace

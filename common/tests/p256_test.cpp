/*
 * Checks p256::verify and p256::SigningKey, first against published vectors and then by signing
 * and reading back. The byte strings decoded at namespace scope feed the first two tests: one
 * expects genuine combinations to verify, the other spoils a key, message or signature and expects
 * a refusal. Tests on generated keys can't compare fixed bytes, so they check lengths, ranges and
 * round trips instead. A key here is a tag byte followed by x, or by x and y; a signature is r
 * then s, 32 bytes each.
 */
#include "common/p256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reads two digits at a time, so "60FE" gives the bytes 0x60 and 0xFE. The bound i + 1 drops an
// odd last digit, and a pair that std::stoi can't begin to read makes it throw.
std::string unhex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

// RFC 6979, A.2.5: the P-256 key and its SHA-256 signatures of "sample"
// and "test".
const std::string x = unhex("60FED4BA255A9D31C961EB74C6356D68C049B8923B61FA6CE669622E60F29FB6");
const std::string y = unhex("7903FE1008B8BC99A41AE9E95628BC64F2F1B20C2D7E9F5177A3C294D4462299");
// x and y must stay defined above this line: objects at namespace scope in one file are
// initialised in the order they appear, and this one copies both.
const std::string uncompressed = "\x04" + x + y;
const std::string compressed = "\x03" + x;  // y is odd
const std::string r_sample = unhex("EFD48B2AACB6A8FD1140DD9CD45E81D69D2C877B56AAF991C34D0EA84EAF3716");
const std::string s_sample = unhex("F7CB1C942D657C41D436C7A1B6E29F65F3E900DBB9AFF4064DC4AB2F843ACDA8");
const std::string sample = r_sample + s_sample;
const std::string test_signature = unhex(
    "F1ABB023518351CD71D881567B1EA663ED3EFCF6C5132B354F28D3B0B7D38367"
    "019F4113742A2B14BD25926B49C649155F267E60D3814B4C0CC84250E46F0083");
const std::string order = unhex("FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551");

// a − b of two 32-byte big-endian numbers, a ≥ b.
std::string minus(const std::string& a, const std::string& b) {
  // Works from the lowest byte, index 31, to the highest, carrying a borrow. For order − s_sample
  // the first step is 0x51 − 0xA8 = 81 − 168 = −87, so 256 is added, 169 (0xA9) is stored and 1 is
  // borrowed from the next byte. A borrow left after index 0 is dropped, hence the need for a ≥ b.
  std::string out(32, '\0');
  int borrow = 0;
  for (int i = 31; i >= 0; --i) {
    // Plain char may be signed; without the casts a byte such as 0xFF could count as −1 and spoil
    // the difference.
    int d = static_cast<uint8_t>(a[i]) - static_cast<uint8_t>(b[i]) - borrow;
    borrow = d < 0;
    out[i] = static_cast<char>(d + (borrow ? 256 : 0));
  }
  return out;
}

// DER: SEQUENCE of two INTEGERs, each with a leading zero byte as its high bit is set.
std::string der(const std::string& r, const std::string& s) {
  // 0x21 is 33, the zero byte plus 32 bytes of number, and 0x46 is 70, two integers of 2 + 33
  // bytes. The explicit lengths 5 and 3 keep the closing zero byte of each literal, where a plain
  // C string would end. The fixed lengths fit only 32-byte values whose first byte is 0x80 or
  // more.
  return std::string("\x30\x46\x02\x21\x00", 5) + r + std::string("\x02\x21\x00", 3) + s;
}

// The compressed key carries no y, so verify has to recover it from x and the parity in the tag.
// Replacing s by n − s only negates the recomputed point, which leaves its x, and so the match
// with r, as it was.
TEST(P256, PublishedSignaturesVerify) {
  EXPECT_TRUE(p256::verify(uncompressed, "sample", sample));
  EXPECT_TRUE(p256::verify(compressed, "sample", sample));
  EXPECT_TRUE(p256::verify(uncompressed, "test", test_signature));
  // s and n − s sign alike.
  EXPECT_TRUE(p256::verify(uncompressed, "sample", r_sample + minus(order, s_sample)));
}

TEST(P256, EverythingElseIsRefused) {
  std::string off_curve = uncompressed;
  // The last byte of y goes from 0x99 to 0x98. Only y and p − y lie on the curve for this x, and p
  // − y ends in 0x66, so the new point is on neither.
  off_curve.back() ^= 1;
  std::string other_x = compressed;
  // Index 0 is the tag, so this changes the first byte of x from 0x60 to 0x61.
  other_x[1] ^= 1;
  const std::string zero(32, '\0');
  const std::string all_ones(32, '\xff');
  struct Case {
    std::string what, key, message, signature;
  };
  // Valid r and s run from 1 to n − 1, so zero, n itself and a value above n are each tried in
  // both places. The hybrid tag 7 is the one that suits an odd y, so that key is refused for its
  // form and not for a wrong parity.
  const std::vector<Case> cases = {
      {"other bytes", uncompressed, "samplE", sample},
      {"another message's signature", uncompressed, "sample", test_signature},
      {"DER", uncompressed, "sample", der(r_sample, s_sample)},
      {"r zero", uncompressed, "sample", zero + s_sample},
      {"s zero", uncompressed, "sample", r_sample + zero},
      {"r the order", uncompressed, "sample", order + s_sample},
      {"s the order", uncompressed, "sample", r_sample + order},
      {"r above the order", uncompressed, "sample", all_ones + s_sample},
      {"s above the order", uncompressed, "sample", r_sample + all_ones},
      {"a byte short", uncompressed, "sample", sample.substr(1)},
      {"a byte over", uncompressed, "sample", sample + "\x01"},
      {"empty signature", uncompressed, "sample", ""},
      {"a point off the curve", off_curve, "sample", sample},
      {"x of no point or another", other_x, "sample", sample},
      {"hybrid form", "\x07" + x + y, "sample", sample},
      {"uncompressed tag, compressed length", "\x04" + x, "sample", sample},
      {"compressed tag, uncompressed length", "\x03" + x + y, "sample", sample},
      {"no tag", x + y, "sample", sample},
      {"the point at infinity", std::string(1, '\0'), "sample", sample},
      {"empty key", "", "sample", sample},
  };
  for (const auto& c : cases) EXPECT_FALSE(p256::verify(c.key, c.message, c.signature)) << c.what;
}

TEST(P256, SignedBytesVerifyWithTheKeysPublicHalf) {
  auto key = p256::SigningKey::generate();
  ASSERT_TRUE(key);
  const auto pub = key->public_key();
  ASSERT_EQ(pub.size(), 65u);
  EXPECT_EQ(pub[0], '\x04');
  // The length is given because the message holds zero bytes: 2 + 1 + 4 + 1 + 2 = 10. Without it
  // the string would end after "v1".
  const std::string message("v1\0room\0d1", 10);
  auto one = key->sign(message);
  auto two = key->sign(message);
  ASSERT_TRUE(one && two);
  EXPECT_EQ(one->size(), 64u);
  EXPECT_NE(*one, *two);  // a fresh nonce each time
  EXPECT_TRUE(p256::verify(pub, message, *one));
  EXPECT_TRUE(p256::verify(pub, message, *two));
  EXPECT_FALSE(p256::verify(pub, message + "x", *one));
  auto other = p256::SigningKey::generate();
  ASSERT_TRUE(other);
  EXPECT_FALSE(p256::verify(other->public_key(), message, *one));
}

TEST(P256SigningKey, FreshKeysAreCompactAndTheirRawFormsReadBack) {
  // A point has a compact form when y ≤ p − y, that is y ≤ (p − 1) / 2.
  const std::string half(
      "\x7f\xff\xff\xff\x80\x00\x00\x00\x80\x00\x00\x00\x00\x00\x00\x00"
      "\x00\x00\x00\x00\x7f\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff",
      32);
  // Big-endian numbers of equal length sort by value when compared byte by byte as unsigned
  // values, so the vectors can stand in for the 256-bit integers.
  auto unsigned_bytes = [](const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); };
  // Without the rule about y, about half of all keys would pass by chance; sixteen in a row would
  // do so about once in 65536 runs.
  for (int i = 0; i < 16; ++i) {
    auto key = p256::SigningKey::generate();
    ASSERT_TRUE(key);
    std::string pub = key->public_key();
    ASSERT_EQ(pub.size(), 65u);
    // The tag takes 1 byte and x takes 32, so y starts at 33. The size check above has to come
    // first, as substr throws when it starts beyond the end.
    EXPECT_LE(unsigned_bytes(pub.substr(33)), unsigned_bytes(half)) << i;
    auto back = p256::SigningKey::from_raw(key->raw());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->public_key(), pub);
    EXPECT_TRUE(p256::verify(pub, "m", back->sign("m").value()));
  }
}

TEST(P256SigningKey, RawBytesThatArentAScalarReadAsNone) {
  // Hides the file's own `order` and holds the same 32 bytes. The length is needed since the fifth
  // byte is zero.
  const std::string order(
      "\xff\xff\xff\xff\x00\x00\x00\x00\xff\xff\xff\xff\xff\xff\xff\xff"
      "\xbc\xe6\xfa\xad\xa7\x17\x9e\x84\xf3\xb9\xca\xc2\xfc\x63\x25\x51",
      32);
  // Covers both ends of the range, zero and the order, then lengths one below and one above 32,
  // and no bytes at all.
  for (const std::string& raw : {std::string(32, '\0'), order, std::string(32, '\xff'), std::string(31, '\x01'),
                                 std::string(33, '\x01'), std::string()})
    EXPECT_FALSE(p256::SigningKey::from_raw(raw)) << raw.size();
  // The number 1 is the smallest scalar accepted, so leading zero bytes alone must not cause a
  // refusal.
  EXPECT_TRUE(p256::SigningKey::from_raw(std::string(31, '\0') + '\x01'));
}

}  // namespace

/*
 * Checks base64 against fixed pairs, a round trip over all byte values and lists of malformed
 * text, then checks hex encoding. The standard alphabet is tested in both directions, the URL-safe
 * one in decoding only.
 */
#include "common/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/hex.h"

namespace {

// RFC 4648's examples, and bytes that use the two alphabets' last letters.
const std::vector<std::pair<std::string, std::string>> standard_forms = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    {std::string("\xfb\xff\xbf", 3), "+/+/"},
    {std::string("\0\0\0\xff", 4), "AAAA/w=="},
};

TEST(Base64, StandardFormsBothWays) {
  for (const auto& [bytes, text] : standard_forms) {
    EXPECT_EQ(base64::encode(bytes), text);
    EXPECT_EQ(base64::decode(text), bytes) << text;
  }
}

TEST(Base64, EveryByteValueComesBack) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  // The cuts leave 256, 255 and 254 bytes, whose remainders by three are 1, 0 and 2, so both
  // padding lengths and no padding are covered.
  for (size_t cut = 0; cut < 3; ++cut) {
    const auto bytes = all.substr(cut);
    EXPECT_EQ(base64::decode(base64::encode(bytes)), bytes);
  }
}

TEST(Base64, StandardRefusesAnythingElse) {
  // The entry with a zero byte needs its explicit length; built from the bare literal it would end
  // at "Zm".
  const std::vector<std::string> refused = {
      "Zg",        // padding left out
      "Zg=",       // padding cut short
      "Zg===",     // padding too long
      "Z===",      // one character over a group
      "====",      // padding alone
      "Zg==Zg==",  // padding inside
      "Zm=v",      // padding inside a group
      "Zm9v\n",    // white space
      " Zm9v",        "Zm 9v",
      "-_-_",  // the URL-safe alphabet
      "Zm9*",         std::string("Zm\0v", 4),
      "Zm9v\xc3\xa9",
  };
  for (const auto& text : refused) EXPECT_EQ(base64::decode(text), std::nullopt) << text;
}

TEST(Base64, UrlSafeWithoutPadding) {
  const std::vector<std::pair<std::string, std::string>> forms = {
      {"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {std::string("\xfb\xff\xbf", 3), "-_-_"}};
  for (const auto& [bytes, text] : forms) EXPECT_EQ(base64::decode_url(text), bytes) << text;
  // "Z" and "Zm9vY" leave a single character over a group of four: six bits, too few for a byte.
  for (const std::string text : {"Zg==", "Zm8=", "+/+/", "Z", "Zm9vY", "Zm 9"})
    EXPECT_EQ(base64::decode_url(text), std::nullopt) << text;
}

TEST(Hex, LowerCaseTwoDigitsAByte) {
  EXPECT_EQ(hex::encode(std::string_view("")), "");
  // The length is given because the first byte is zero, which would otherwise end the string at
  // once.
  EXPECT_EQ(hex::encode(std::string("\x00\x0f\xa0\xff", 4)), "000fa0ff");
  const std::array<uint8_t, 3> key = {0xde, 0xad, 0x01};
  EXPECT_EQ(hex::encode(key), "dead01");
}

}  // namespace

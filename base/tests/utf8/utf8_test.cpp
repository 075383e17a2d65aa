#include "base/utf8/utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, ValidAndLossy) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string bytes;
    bool valid;
    std::string lossy;
  } cases[] = {
      {"plain", true, "plain"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", true, "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       false, "a" + r + "b"},
      {"\xC3", false, r},  // cut short at the end
      {"\xE2\x82"
       "x",
       false, r + "x"},                            // one replacement for the whole broken sequence
      {"\xED\xA0\x80", false, r + r + r},          // surrogates are not UTF-8
      {"\xC0\xAF", false, r + r},                  // overlong
      {"\xF4\x90\x80\x80", false, r + r + r + r},  // above U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8::valid(c.bytes), c.valid) << c.bytes;
    EXPECT_EQ(utf8::lossy(c.bytes), c.lossy) << c.bytes;
  }
}

}  // namespace

namespace {

TEST(Utf8, TrimsUnicodeWhiteSpace) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {"  abc \t\r\n", "abc"},
      {"\xC2\xA0x\xE3\x80\x80", "x"},      // no-break space, ideographic space
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},  // zero-width space is not white space
      {" \n ", ""},
      {"a b", "a b"},
      {"\xFF ", "\xFF"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8::trim(c.text), c.want) << c.text;
}

TEST(Utf8, AppendsScalarValues) {
  std::string out;
  for (char32_t c : {U'a', U'\u00e9', U'\u2026', U'\U0001F600'}) utf8::append(out, c);
  EXPECT_EQ(out, "a\u00e9\u2026\U0001F600");
}

}  // namespace

TEST(Utf8, CutsLongTextsAtACharactersStart) {
  struct Case {
    std::string text;
    size_t most;
    std::string cut;
  };
  const Case cases[] = {
      {"short", 5, "short"},
      {"longer", 5, "lo…"},
      {"é\xC3\xA9\xC3\xA9", 5, "é…"},  // the second é would be split: it goes whole
      {"abc", 2, ""},
      {std::string(100 << 20, 'x'), 1024, std::string(1021, 'x') + "…"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8::cut(c.text, c.most), c.cut) << c.text.substr(0, 20);
}

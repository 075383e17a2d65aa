/*
 * Parses JSON texts and checks either the value or the exact error text with its line and column.
 * Accepted inputs cover escapes, the ends of the 64-bit integer ranges and number kinds; refused
 * ones cover broken syntax, bad UTF-8, repeated keys and deep nesting. Repeated keys are an error
 * by default and pass only when the caller asks for it.
 */
#include "base/json/read.h"

#include <gtest/gtest.h>

namespace {

TEST(JsonRead, ReadsValues) {
  struct Case {
    const char* text;
    nlohmann::json want;
  } cases[] = {
      {" {\"a\": [1, -2, 3.5, true, null], \"b\": \"x\"} \n", {{"a", {1, -2, 3.5, true, nullptr}}, {"b", "x"}}},
      {"\"\\u00e9\\ud83d\\ude00\\n\\\"\\/\"", "\xC3\xA9\xF0\x9F\x98\x80\n\"/"},
      {"\"caf\xC3\xA9\"", "caf\xC3\xA9"},
      {"18446744073709551615", nlohmann::json(18446744073709551615ULL)},
      {"-9223372036854775808", nlohmann::json(INT64_MIN)},
      {"1e2", 100.0},
      {"[]", nlohmann::json::array()},
      {"{}", nlohmann::json::object()},
  };
  for (const auto& c : cases) {
    auto got = json::parse(c.text);
    ASSERT_TRUE(got) << c.text << ": " << got.error();
    // This equality compares numbers across kinds, so 100 would equal 100.0; the stored kind needs
    // the separate checks below.
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST(JsonRead, KeepsIntegerKinds) {
  EXPECT_TRUE(json::parse("7")->is_number_unsigned());
  EXPECT_TRUE(json::parse("-7")->is_number_integer());
  EXPECT_TRUE(json::parse("7.0")->is_number_float());
  // Too wide for 64 bits: floating point rather than a failure.
  EXPECT_TRUE(json::parse("18446744073709551616")->is_number_float());
}

TEST(JsonRead, FailureTexts) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"hello", "expected value at line 1 column 1"},
      {"{\"a\":1} x", "trailing characters at line 1 column 9"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\"}", "expected `,` or `}` at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trap", "expected ident at line 1 column 3"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e999", "number out of range at line 1 column 5"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\ud800x\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\udc00\"", "invalid unicode code point at line 1 column 7"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xFF\"", "invalid unicode code point at line 1 column 2"},
      {"{\n  \"a\": 1,\n  \"a\": 2\n}", "duplicate field `a` at line 3 column 5"},
      {"{\"x\": {\"b\": 1, \"b\": 1}}", "duplicate field `b` at line 1 column 18"},
  };
  for (const auto& c : cases) {
    auto got = json::parse(c.text);
    // Stops the test here, since error() may only be read when parsing failed.
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error(), c.error) << c.text;
  }
}

TEST(JsonRead, DuplicatesMayBeAllowed) {
  auto got = json::parse("{\"a\":1,\"a\":2}", json::Duplicates::last_wins);
  ASSERT_TRUE(got);
  EXPECT_EQ((*got)["a"], 2);
}

TEST(JsonRead, RefusesDeepNesting) {
  // Both texts are balanced, so depth alone decides: 200 levels are refused and 100 accepted,
  // which puts the limit somewhere between.
  std::string deep(200, '[');
  deep += std::string(200, ']');
  auto got = json::parse(deep);
  ASSERT_FALSE(got);
  EXPECT_NE(got.error().find("recursion limit exceeded"), std::string::npos);
  std::string fine(100, '[');
  fine += std::string(100, ']');
  EXPECT_TRUE(json::parse(fine));
}

}  // namespace

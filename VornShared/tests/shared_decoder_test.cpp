/*
 * Checks decode<T>(), which turns parsed JSON into a C++ value or an error naming the place and
 * the fault. Sample and Inner have required, optional and tolerant keys, listed by their
 * jsonRecord functions, and EnumWords supplies the words for the enum. The tests cover key
 * conversion, defaults, the wording of errors and the limits of whole numbers.
 */
#include "client/json_decode.h"

#include <gtest/gtest.h>

using namespace VornShared;
using Json = nlohmann::json;

namespace {

enum class Colour { red, darkBlue };

struct Inner {
  std::string name;
  bool operator==(const Inner&) const = default;
};

// The initial values matter: an optional key that is missing or null leaves them as they are.
struct Sample {
  std::int64_t countOfThings = 0;
  std::optional<std::string> lastSaid;
  bool unread = false;
  Colour colour = Colour::red;
  std::vector<Inner> inners;
  std::optional<Inner> spare;
  std::uint32_t small = 0;
};

// The pointer is unnamed and never read; its type alone picks the overload for a struct.
auto jsonRecord(const Inner*) { return record(required("name", &Inner::name)); }

auto jsonRecord(const Sample*) {
  return record(required("count_of_things", &Sample::countOfThings), optional("last_said", &Sample::lastSaid),
                optional("unread", &Sample::unread), optional("colour", &Sample::colour),
                optional("inners", &Sample::inners), tolerant("spare", &Sample::spare),
                optional("small", &Sample::small));
}

}  // namespace

// Stands outside the unnamed namespace because a template can only be specialised in a namespace
// that encloses it.
template <>
struct VornShared::EnumWords<Colour> {
  // The order here is the order in which an error lists the words: "red, dark_blue".
  static constexpr std::array words{std::pair{Colour::red, "red"}, std::pair{Colour::darkBlue, "dark_blue"}};
};

TEST(SharedDecoder, ConvertsSnakeCaseKeysAsTheServiceWritesThem) {
  // Underscores at either end stay, while a run between words is dropped and the next word gets a
  // capital: "_a_b_" gives "_aB_" and "a__b" gives "aB". A key with no underscore is left alone,
  // but in "URL_path" the first word is lowered.
  struct Case {
    const char* key;
    const char* member;
  } cases[] = {
      {"waited_ms", "waitedMs"},
      {"pane_id", "paneId"},
      {"by_user", "byUser"},
      {"kind", "kind"},
      {"paneId", "paneId"},
      {"_a_b_", "_aB_"},
      {"a__b", "aB"},
      {"URL_path", "urlPath"},
      {"running_s", "runningS"},
      {"___", "___"},
      {"", ""},
      {"x_", "x_"},
  };
  for (const auto& c : cases) EXPECT_EQ(camelFromSnake(c.key), c.member) << c.key;
}

TEST(SharedDecoder, KindsOfKey) {
  // "other" belongs to no member and is passed over without an error.
  auto full = decode<Sample>(Json::parse(R"({"count_of_things": 3, "last_said": "hi", "unread": true,
      "colour": "dark_blue", "inners": [{"name": "a"}], "spare": {"name": "b"}, "small": 7, "other": 1})"));
  ASSERT_TRUE(full) << full.error().description();
  EXPECT_EQ(full->countOfThings, 3);
  EXPECT_EQ(full->lastSaid, "hi");
  EXPECT_TRUE(full->unread);
  EXPECT_EQ(full->colour, Colour::darkBlue);
  EXPECT_EQ(full->inners, std::vector<Inner>{{"a"}});
  EXPECT_EQ(full->spare, Inner{"b"});

  // Missing and null keep the defaults; a tolerant key swallows anything.
  auto sparse = decode<Sample>(Json::parse(R"({"count_of_things": -1, "last_said": null, "unread": null,
      "spare": {"name": 5}})"));
  ASSERT_TRUE(sparse) << sparse.error().description();
  EXPECT_EQ(sparse->lastSaid, std::nullopt);
  EXPECT_FALSE(sparse->unread);
  EXPECT_EQ(sparse->colour, Colour::red);
  // The spare's name is a number, which would fail under an optional key; a tolerant one is left
  // empty and the rest still decodes.
  EXPECT_EQ(sparse->spare, std::nullopt);
}

TEST(SharedDecoder, FailuresNameThePlaceAndTheFault) {
  // Places use the member's camel-case form, with list positions from 0, so inners[1] is the
  // second item. A fault in the outermost value has no place to name. 4294967296 is one more than
  // 32 bits can hold, and it is refused rather than wrapped to 0.
  struct Case {
    const char* json;
    const char* description;
  } cases[] = {
      {R"({})", "countOfThings is missing"},
      {R"({"count_of_things": null})", "countOfThings is missing"},
      {R"({"countOfThings": 3})", "countOfThings is missing"},  // keys are matched as the service writes them
      {R"({"count_of_things": "3"})", "countOfThings expects a whole number, found a string"},
      {R"({"count_of_things": 1.5})", "countOfThings expects a whole number, found 1.5"},
      {R"({"count_of_things": 1, "unread": 0})", "unread expects a boolean, found a number"},
      {R"({"count_of_things": 1, "colour": "Red"})", "colour \"Red\" is not one of red, dark_blue"},
      {R"({"count_of_things": 1, "inners": [{"name": "a"}, {}]})", "inners[1].name is missing"},
      {R"({"count_of_things": 1, "inners": {}})", "inners expects a list, found an object"},
      {R"({"count_of_things": 1, "small": 4294967296})",
       "small expects a whole number of at least 0, found 4294967296"},
      {R"({"count_of_things": 1, "small": -1})", "small expects a whole number of at least 0, found -1"},
      {R"([1])", "expects an object, found a list"},
  };
  for (const auto& c : cases) {
    auto got = decode<Sample>(Json::parse(c.json));
    ASSERT_FALSE(got) << c.json;
    EXPECT_EQ(got.error().description(), c.description) << c.json;
  }
}

TEST(SharedDecoder, WholeNumbersKeepTheirRange) {
  // The largest unsigned 64-bit value must come through exactly, without a detour through a
  // double, and the same text is refused for a signed type.
  EXPECT_EQ(decode<std::uint64_t>(Json::parse("18446744073709551615")), UINT64_MAX);
  EXPECT_FALSE(decode<std::int64_t>(Json::parse("18446744073709551615")));
  EXPECT_EQ(decode<std::int64_t>(Json::parse("-9223372036854775808")), INT64_MIN);
  EXPECT_FALSE(decode<std::uint64_t>(Json::parse("-1")));
  // A whole number is accepted for a double, though 1.5 is refused for a whole number above.
  EXPECT_EQ(decode<double>(Json::parse("2")), 2.0);
}

/*
 * Checks how JSON text and parsed values become C++ types, and the exact words of each failure.
 * The types in decode_fixture describe themselves through json_record, json_enum or json_decode,
 * found by argument-dependent lookup, so each hook stays in its type's namespace and its pointer
 * parameter only selects the type. json::read starts from text, json::decode from a parsed value.
 * The default rules word failures by JSON key, while the rules in replies use member names, take
 * null as absent and refuse alternative shapes; several tests run the same input through both.
 */
#include "base/json/decode.h"

#include <gtest/gtest.h>

namespace decode_fixture {

enum class Where { mac, phone, voice };
inline auto json_enum(const Where*) {
  // The order here is the order in which a failure lists the words: expected one of `mac`,
  // `phone`, `voice`.
  return json::words<Where>({{"mac", Where::mac}, {"phone", Where::phone}, {"voice", Where::voice}});
}

struct Size {
  uint16_t cols = 0;
  uint16_t rows = 0;
};
inline auto json_record(const Size*) {
  // The name given here appears in failures as "struct Size". The order of the fields is the order
  // of the array form: [100,30] gives cols 100 and rows 30.
  return json::record("Size", json::required("cols", &Size::cols), json::required("rows", &Size::rows));
}

struct Params {
  std::string method;
  std::optional<uint64_t> threshold = 30;  // null means never, absent keeps 30
  std::optional<std::string> model;
  bool on = true;
  // A field listed with json::field keeps its initializer when the key is absent, so the values
  // here are part of what the tests expect.
  Where from = Where::mac;
  std::vector<Size> sizes;
  std::optional<Size> size;
  int8_t small = 0;
  double ratio = 0;
  std::map<std::string, uint32_t> counts;
  // Takes any value unread, and stays a JSON null when the key is absent.
  nlohmann::json extra;
};
inline auto json_record(const Params*) {
  // Position counts: ["m", 5, "model"] fills method, threshold and model. Adding a field changes
  // the "11 elements" that a failure names, and moving one changes what an array means.
  return json::record("Params", json::required("method", &Params::method), json::field("threshold", &Params::threshold),
                      json::field("model", &Params::model), json::field("on", &Params::on),
                      json::field("from", &Params::from), json::field("sizes", &Params::sizes),
                      json::field("size", &Params::size), json::field("small", &Params::small),
                      json::field("ratio", &Params::ratio), json::field("counts", &Params::counts),
                      json::field("extra", &Params::extra));
}

struct Limit {
  // The outer optional is empty when the key is absent; the inner one is empty when the key is
  // there with null.
  std::optional<std::optional<uint32_t>> limit;
};
inline auto json_record(const Limit*) { return json::record("Limit", json::field("limit", &Limit::limit)); }

// An optional field between two required ones, so that a short array such as [1] fills first and
// runs out before last.
struct Gap {
  uint8_t first = 0;
  std::optional<uint8_t> between;
  uint8_t last = 0;
};
inline auto json_record(const Gap*) {
  return json::record("Gap", json::required("first", &Gap::first), json::field("between", &Gap::between),
                      json::required("last", &Gap::last));
}

// A type with a hand-written reader takes part like any other.
struct Upper {
  std::string text;
};
// Reads a string by the ordinary decoder first and passes its failure on unchanged, so a wrong
// type is worded as for any string.
inline json::Result<Upper> json_decode(const nlohmann::json& v, const Upper*) {
  auto s = json::decode<std::string>(v);
  if (!s) return std::unexpected(s.error());
  for (auto& c : *s) c = static_cast<char>(toupper(c));
  return Upper{*s};
}

// The app's reading of the service's replies.
constexpr json::Rules replies{.texts = json::Texts::members, .null_is_absent = true, .other_shapes = false};

// Two words, where the other enum has three: the failure then joins them with "or" instead of "one
// of".
enum class Colour { red, dark_blue };
constexpr auto json_enum(const Colour*) {
  return json::words<Colour>({{"red", Colour::red}, {"dark_blue", Colour::dark_blue}});
}

struct Inner {
  std::string name;
  // Lets the tests compare whole vectors and optionals of this type.
  bool operator==(const Inner&) const = default;
};
inline auto json_record(const Inner*) { return json::record("Inner", json::required("name", &Inner::name)); }

struct Reply {
  int64_t count_of_things = 0;
  std::optional<std::string> last_said;
  bool unread = false;
  Colour colour = Colour::red;
  std::vector<Inner> inners;
  std::optional<Inner> spare;
  uint32_t small = 0;
  std::map<std::string, Inner> by_name;
};
inline auto json_record(const Reply*) {
  // Only this key is required, so a test can leave out the rest. spare is tolerant: a value that
  // doesn't decode leaves it empty and the record still succeeds.
  return json::record("Reply", json::required("count_of_things", &Reply::count_of_things),
                      json::field("last_said", &Reply::last_said), json::field("unread", &Reply::unread),
                      json::field("colour", &Reply::colour), json::field("inners", &Reply::inners),
                      json::tolerant("spare", &Reply::spare), json::field("small", &Reply::small),
                      json::field("by_name", &Reply::by_name));
}

// A member read as another type, and one set from what came before it.
struct Seen {
  size_t length = 0;
  bool busy = false;
  bool loud = false;
};
inline auto json_record(const Seen*) {
  // The value is read as a string and then turned into its size, so "abcd" stores 4 and a failure
  // speaks of a string, not a number.
  return json::record("Seen", json::required<std::string>("text", &Seen::length, &std::string::size),
                      json::fallback(&Seen::loud, [](const Seen& s) { return s.length > 3; }),
                      json::field("busy", &Seen::busy), json::field("loud", &Seen::loud));
}

}  // namespace decode_fixture

namespace {

using decode_fixture::Colour;
using decode_fixture::Inner;
using decode_fixture::Params;
using decode_fixture::replies;
using decode_fixture::Reply;
using decode_fixture::Size;
using decode_fixture::Where;

// Reads under the default rules. A failure is reported and answered with a default Params, so the
// caller's checks still run; ASSERT can't be used in a function that returns a value.
Params decoded(const char* text) {
  auto p = json::read<Params>(text);
  EXPECT_TRUE(p) << text << ": " << (p ? "" : p.error());
  return p ? *p : Params{};
}

TEST(JsonDecode, AbsentKeysKeepDefaultsAndUnknownKeysAreIgnored) {
  // The key "whatever" matches no field and must be passed over, array and all.
  auto p = decoded(R"({"method":"inbox.list","whatever":[1,2]})");
  EXPECT_EQ(p.method, "inbox.list");
  EXPECT_EQ(p.threshold, 30u);
  EXPECT_EQ(p.model, std::nullopt);
  EXPECT_TRUE(p.on);
  EXPECT_EQ(p.from, Where::mac);
  EXPECT_TRUE(p.extra.is_null());
}

TEST(JsonDecode, ReadsEveryKind) {
  // Mixes the accepted shapes: a word as an object with one null member, a record once as an
  // object and once as an array, a whole number for a double. -128 is the lowest int8_t.
  auto p = decoded(R"({"method":"m","threshold":null,"model":"x","on":false,"from":{"phone":null},
    "sizes":[{"cols":80,"rows":24},[100,30]],"size":{"cols":1,"rows":2},"small":-128,"ratio":2,
    "counts":{"a":1},"extra":{"any":"thing"}})");
  EXPECT_EQ(p.threshold, std::nullopt);
  EXPECT_EQ(p.model, "x");
  EXPECT_FALSE(p.on);
  EXPECT_EQ(p.from, Where::phone);
  ASSERT_EQ(p.sizes.size(), 2u);
  EXPECT_EQ(p.sizes[1].cols, 100);
  EXPECT_EQ(p.sizes[1].rows, 30);
  ASSERT_TRUE(p.size);
  EXPECT_EQ(p.size->rows, 2);
  EXPECT_EQ(p.small, -128);
  EXPECT_EQ(p.ratio, 2.0);
  EXPECT_EQ(p.counts.at("a"), 1u);
  EXPECT_EQ(p.extra["any"], "thing");
}

TEST(JsonDecode, NullOptionalIsNone) {
  // Null empties an optional whether it holds a plain value or a record; the same null for a plain
  // boolean is a failure.
  auto p = decoded(R"({"method":"m","model":null,"size":null})");
  EXPECT_EQ(p.model, std::nullopt);
  EXPECT_FALSE(p.size);
}

TEST(JsonDecode, FailureTexts) {
  // A wrong kind of value is an "invalid type", a number outside the range an "invalid value": 1.5
  // for a u64 is the first, 128 for an i8, which ends at 127, the second. Columns count from 1: in
  // {"method":"m","method":"n"} the second key's closing quote is character 22, and the unfinished
  // {"method": ends at character 10.
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({})", "missing field `method`"},
      {R"({"method":7})", "invalid type: integer `7`, expected a string"},
      {R"({"method":null})", "invalid type: null, expected a string"},
      {R"({"method":"m","on":null})", "invalid type: null, expected a boolean"},
      {R"({"method":"m","on":"yes"})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"method":"m","from":"laptop"})", "unknown variant `laptop`, expected one of `mac`, `phone`, `voice`"},
      {R"({"method":"m","from":{"laptop":null}})", "unknown variant `laptop`, expected one of `mac`, `phone`, `voice`"},
      {R"({"method":"m","from":7})", "invalid type: integer `7`, expected string or map"},
      {R"({"method":"m","from":{"mac":1}})", "invalid type: integer `1`, expected unit"},
      {R"({"method":"m","from":{}})", "invalid value: map, expected map with a single key"},
      {R"({"method":"m","threshold":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"method":"m","threshold":1.5})", "invalid type: floating point `1.5`, expected u64"},
      {R"({"method":"m","threshold":"5"})", "invalid type: string \"5\", expected u64"},
      {R"({"method":"m","small":128})", "invalid value: integer `128`, expected i8"},
      {R"({"method":"m","small":-129})", "invalid value: integer `-129`, expected i8"},
      {R"({"method":"m","sizes":[{"cols":70000,"rows":1}]})", "invalid value: integer `70000`, expected u16"},
      {R"({"method":"m","sizes":{}})", "invalid type: map, expected a sequence"},
      {R"({"method":"m","size":{"cols":1}})", "missing field `rows`"},
      {R"({"method":"m","size":"big"})", "invalid type: string \"big\", expected struct Size"},
      {R"({"method":"m","size":[1]})", "invalid length 1, expected struct Size with 2 elements"},
      {R"({"method":"m","size":[1,2,3]})", "invalid length 3, expected fewer elements in array"},
      {R"({"method":"m","ratio":true})", "invalid type: boolean `true`, expected f64"},
      {R"({"method":"m","counts":[]})", "invalid type: sequence, expected a map"},
      {R"(null)", "invalid type: null, expected struct Params"},
      {R"({"method":"m","method":"n"})", "duplicate field `method` at line 1 column 22"},
      {R"({"method":)", "EOF while parsing a value at line 1 column 10"},
  };
  for (const auto& c : cases) {
    // Goes through read, not decode, because a duplicate key or a line and column can be told only
    // from the text.
    auto got = json::read<Params>(c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error(), c.error) << c.text;
  }
}

TEST(JsonDecode, TypeErrorsComeBeforeMissingFields) {
  // cols is missing as well, but the bad value in rows is what gets reported.
  auto got = json::read<Size>(R"({"rows":"x"})");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "invalid type: string \"x\", expected u16");
}

// nlohmann::json keeps an object's keys sorted, so the order in which the text wrote them doesn't
// decide which failure is named.
TEST(JsonDecode, FirstBadValueInKeyOrderIsReported) {
  // "from" sorts before "method" although "method" is declared first.
  auto got = json::read<Params>(R"({"method":5,"from":7})");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "invalid type: integer `7`, expected string or map");
}

TEST(JsonDecode, OptionalOfOptionalTellsNullFromAbsent) {
  struct Case {
    const char* text;
    // Three states: nothing for an absent key, an optional holding an empty optional for null, and
    // one holding 4 for a number.
    std::optional<std::optional<uint32_t>> want;
  } cases[] = {
      {"{}", std::nullopt},
      {R"({"limit":null})", std::optional<uint32_t>{}},
      {R"({"limit":4})", std::optional<uint32_t>{4}},
  };
  for (const auto& c : cases) {
    auto got = json::read<decode_fixture::Limit>(c.text);
    ASSERT_TRUE(got) << c.text;
    EXPECT_EQ(got->limit, c.want) << c.text;
  }
  // The two layers don't change the wording: the number is still checked as a plain u32.
  EXPECT_EQ(json::read<decode_fixture::Limit>(R"({"limit":-4})").error(), "invalid value: integer `-4`, expected u32");
}

TEST(JsonDecode, RecordAsArrayInDeclarationOrder) {
  // Three elements for eleven fields is enough, because the only required field comes first; the
  // rest keep their defaults.
  auto p = json::read<Params>(R"(["m", 5, "model"])");
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->method, "m");
  EXPECT_EQ(p->threshold, 5u);
  EXPECT_EQ(p->model, "model");
  EXPECT_TRUE(p->on);
  // With no elements at all, method has no value, so the array is too short.
  auto empty = json::read<Params>("[]");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "invalid length 0, expected struct Params with 11 elements");
  // The length named is the number of elements that came, also when an
  // optional field sits before the missing required one.
  auto gap = json::read<decode_fixture::Gap>(R"([1])");
  ASSERT_FALSE(gap);
  EXPECT_EQ(gap.error(), "invalid length 1, expected struct Gap with 3 elements");
}

TEST(JsonDecode, WordsBothWays) {
  EXPECT_EQ(json::word(Where::voice), "voice");
  EXPECT_EQ(json::decode<Where>(nlohmann::json("voice")).value(), Where::voice);
  // Two choices are joined by "or"; the three words of the other enum read "one of" in the failure
  // texts.
  auto two = json::unknown_variant("x", {"a", "b"});
  EXPECT_EQ(two, "unknown variant `x`, expected `a` or `b`");
}

TEST(JsonDecode, HandWrittenDecoder) {
  // The vector's reader calls the hand-written one for each element, with nothing registered
  // beyond the function itself.
  auto got = json::decode<std::vector<decode_fixture::Upper>>(nlohmann::json({"ab", "c"}));
  ASSERT_TRUE(got);
  EXPECT_EQ((*got)[0].text, "AB");
  // The number is refused by the string decode inside the hook, and that failure has to come
  // through.
  EXPECT_FALSE(json::decode<decode_fixture::Upper>(nlohmann::json(1)));
}

TEST(JsonDecode, DescribesValues) {
  struct Case {
    nlohmann::json value;
    const char* text;
  } cases[] = {
      {nlohmann::json(5.0), "floating point `5.0`"},
      {nlohmann::json(-3), "integer `-3`"},
      {nlohmann::json("a\"b\n"), "string \"a\\\"b\\n\""},
      {nlohmann::json::array(), "sequence"},
  };
  // A float keeps its ".0" so it can't pass for an integer, a string is quoted and escaped as in
  // JSON, and an array is named without its contents.
  for (const auto& c : cases) EXPECT_EQ(json::unexpected(c.value), c.text);
}

}  // namespace

namespace {

// Lets a loop over false and true run one check under both sets of rules.
json::Rules rules_of(bool for_replies) { return for_replies ? replies : json::Rules{}; }

TEST(JsonDecode, MemberNamesFromKeys) {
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
  // An inner underscore goes and the next letter is raised: waited_ms gives waitedMs, and two in a
  // row count as one. Leading and trailing underscores stay, as in _a_b_ to _aB_. A name without
  // underscores, such as paneId, comes back as it was.
  for (const auto& c : cases) EXPECT_EQ(json::camel_from_snake(c.key), c.member) << c.key;
}

TEST(JsonDecode, RepliesTakeNullAsAbsentAndTolerantKeysSwallowAnything) {
  // Every listed field but by_name has a value here, and "other" matches none and is ignored.
  auto full = json::decode<Reply>(nlohmann::json::parse(R"({"count_of_things": 3, "last_said": "hi", "unread": true,
      "colour": "dark_blue", "inners": [{"name": "a"}], "spare": {"name": "b"}, "small": 7, "other": 1})"),
                                  replies);
  ASSERT_TRUE(full) << full.error().description();
  EXPECT_EQ(full->count_of_things, 3);
  EXPECT_EQ(full->last_said, "hi");
  EXPECT_TRUE(full->unread);
  EXPECT_EQ(full->colour, Colour::dark_blue);
  EXPECT_EQ(full->inners, std::vector<Inner>{{"a"}});
  EXPECT_EQ(full->spare, Inner{"b"});

  // The nulls leave last_said empty and unread false, and spare, whose name is a number, is
  // swallowed. The record still decodes.
  auto sparse = json::decode<Reply>(nlohmann::json::parse(R"({"count_of_things": -1, "last_said": null,
      "unread": null, "spare": {"name": 5}})"),
                                    replies);
  ASSERT_TRUE(sparse) << sparse.error().description();
  EXPECT_EQ(sparse->last_said, std::nullopt);
  EXPECT_FALSE(sparse->unread);
  EXPECT_EQ(sparse->colour, Colour::red);
  EXPECT_EQ(sparse->spare, std::nullopt);

  // The service's rules: null is a value, and a tolerant key still swallows a bad one.
  auto typed = json::decode<Reply>(nlohmann::json::parse(R"({"count_of_things": 1, "unread": null})"));
  ASSERT_FALSE(typed);
  EXPECT_EQ(typed.error(), "invalid type: null, expected a boolean");
  EXPECT_TRUE(json::decode<Reply>(nlohmann::json::parse(R"({"count_of_things": 1, "spare": 2})")));
}

// Each failure in the service's words and in the replies' (placed in
// member names); none where those rules decode it.
TEST(JsonDecode, FailuresInBothWordings) {
  struct Case {
    const char* json;
    // A nullptr marks input that the default rules accept: {"red": null} is a word to them, and
    // [1] fills count_of_things by position.
    const char* keys;
    // Set in every row, as the replies' rules refuse all of them. Names on the path are in member
    // form, but a map's own keys stay as written: byName["x"].name. List positions count from 0,
    // so inners[1] is the second.
    const char* members;
  } cases[] = {
      {R"({})", "missing field `count_of_things`", "countOfThings is missing"},
      {R"({"count_of_things": null})", "invalid type: null, expected i64", "countOfThings is missing"},
      // keys are matched as the service writes them
      {R"({"countOfThings": 3})", "missing field `count_of_things`", "countOfThings is missing"},
      {R"({"count_of_things": "3"})", "invalid type: string \"3\", expected i64",
       "countOfThings expects a whole number, found a string"},
      {R"({"count_of_things": 1.5})", "invalid type: floating point `1.5`, expected i64",
       "countOfThings expects a whole number, found 1.5"},
      {R"({"count_of_things": 1, "unread": 0})", "invalid type: integer `0`, expected a boolean",
       "unread expects a boolean, found a number"},
      {R"({"count_of_things": 1, "colour": "Red"})", "unknown variant `Red`, expected `red` or `dark_blue`",
       "colour \"Red\" is not one of red, dark_blue"},
      {R"({"count_of_things": 1, "colour": {"red": null}})", nullptr, "colour expects a string, found an object"},
      {R"({"count_of_things": 1, "inners": [{"name": "a"}, {}]})", "missing field `name`", "inners[1].name is missing"},
      {R"({"count_of_things": 1, "inners": {}})", "invalid type: map, expected a sequence",
       "inners expects a list, found an object"},
      {R"({"count_of_things": 1, "by_name": {"x": {"name": []}}})", "invalid type: sequence, expected a string",
       "byName[\"x\"].name expects a string, found a list"},
      {R"({"count_of_things": 1, "small": 4294967296})", "invalid value: integer `4294967296`, expected u32",
       "small expects a whole number of at least 0, found 4294967296"},
      {R"({"count_of_things": 1, "small": -1})", "invalid value: integer `-1`, expected u32",
       "small expects a whole number of at least 0, found -1"},
      // the bad key that sorts first
      {R"({"count_of_things": 1, "small": 2, "unread": 0, "colour": 1})",
       "invalid type: integer `1`, expected string or map", "colour expects a string, found a number"},
      // a bad value before a missing key
      {R"({"unread": 0})", "invalid type: integer `0`, expected a boolean", "unread expects a boolean, found a number"},
      {R"([1])", nullptr, "expects an object, found a list"},
  };
  for (const auto& c : cases) {
    // Parsed once, so both sets of rules judge the same value.
    auto value = nlohmann::json::parse(c.json);
    auto by_keys = json::decode<Reply>(value);
    if (c.keys) {
      ASSERT_FALSE(by_keys) << c.json;
      EXPECT_EQ(by_keys.error(), c.keys) << c.json;
    } else {
      // The failure text after << is evaluated only if the check fails, so error() isn't called on
      // a result that holds a value.
      EXPECT_TRUE(by_keys) << c.json << ": " << by_keys.error();
    }
    auto by_members = json::decode<Reply>(value, replies);
    ASSERT_FALSE(by_members) << c.json;
    EXPECT_EQ(by_members.error().description(), c.members) << c.json;
  }
}

TEST(JsonDecode, WholeNumbersKeepTheirRange) {
  for (bool for_replies : {false, true}) {
    auto rules = rules_of(for_replies);
    // The largest u64 must arrive whole, and the same number must fail as an i64 instead of
    // wrapping to a negative one.
    EXPECT_EQ(json::decode<uint64_t>(nlohmann::json::parse("18446744073709551615"), rules), UINT64_MAX);
    EXPECT_FALSE(json::decode<int64_t>(nlohmann::json::parse("18446744073709551615"), rules));
    EXPECT_EQ(json::decode<int64_t>(nlohmann::json::parse("-9223372036854775808"), rules), INT64_MIN);
    // Refused, where a plain cast would give the largest u64.
    EXPECT_FALSE(json::decode<uint64_t>(nlohmann::json::parse("-1"), rules));
    // A whole number is a valid double under both sets of rules.
    EXPECT_EQ(json::decode<double>(nlohmann::json::parse("2"), rules), 2.0);
  }
}

TEST(JsonDecode, ConversionsAndFallbacks) {
  struct Case {
    const char* json;
    // The number of characters in text; above 3, loud is true unless the input says otherwise.
    size_t length;
    bool loud;
  } cases[] = {
      {R"({"text": "ab"})", 2, false},
      {R"({"text": "abcd"})", 4, true},
      {R"({"text": "abcd", "loud": false})", 4, false},  // a later key overrides the fallback
  };
  for (bool for_replies : {false, true}) {
    for (const auto& c : cases) {
      // A converted field and a fallback must act alike under both sets of rules.
      auto got = json::decode<decode_fixture::Seen>(nlohmann::json::parse(c.json), rules_of(for_replies));
      ASSERT_TRUE(got) << c.json;
      EXPECT_EQ(got->length, c.length) << c.json;
      EXPECT_EQ(got->loud, c.loud) << c.json;
    }
  }
  auto bad = json::decode<decode_fixture::Seen>(nlohmann::json::parse(R"({"text": 1})"), replies);
  ASSERT_FALSE(bad);
  // The failure names the type that was read, a string, not the size_t in which the result is
  // kept.
  EXPECT_EQ(bad.error().description(), "text expects a string, found a number");
  // An array is accepted here because the default rules apply. Its one element is text, and the
  // fallback still runs: 4 is above 3, so loud is true.
  auto array = json::decode<decode_fixture::Seen>(nlohmann::json::parse(R"(["abcd"])"));
  ASSERT_TRUE(array);
  EXPECT_TRUE(array->loud);
}

}  // namespace

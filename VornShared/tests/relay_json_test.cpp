/*
 * Checks key renaming and JSON output for the relay, and the random hex strings.
 */
#include "vornshared/relay/relay_json.h"
#include "vornshared/relay/relay_random.h"

#include <gtest/gtest.h>

using namespace VornShared;

// A run of capitals is one word, and its last capital starts the next word if a small letter
// follows: "URLPath" splits into url and path.
TEST(RelayJson, KeysInLowerCaseWithUnderscores) {
  struct Case {
    const char* key;
    const char* want;
  } cases[] = {
      {"taskId", "task_id"},         {"alsoByYou", "also_by_you"},
      {"pairingURL", "pairing_url"}, {"urlPath", "url_path"},
      {"URLPath", "url_path"},       {"already_snake", "already_snake"},
      {"v2Key", "v2_key"},           {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(snakeFromCamel(c.key), c.want) << c.key;
}

TEST(RelayJson, SortedKeysUnescapedSlashesEverywhere) {
  // ordered_json keeps zeta first, so the sorting seen in the result is the encoder's work.
  nlohmann::ordered_json value = {{"zeta", 1}, {"pathList", {{{"fullPath", "/a/b"}}}}, {"alpha", nullptr}};
  EXPECT_EQ(RelayJSON::encoded(value), R"({"alpha":null,"path_list":[{"full_path":"/a/b"}],"zeta":1})");
  // An invalid byte becomes U+FFFD instead of making the dump throw.
  EXPECT_EQ(RelayJSON::encoded(nlohmann::ordered_json("bad \xff byte")), "\"bad \xEF\xBF\xBD byte\"");
}

TEST(RelayRandom, TwoLowerHexDigitsPerByte) {
  EXPECT_EQ(RelayRandom::hex(0), "");
  std::string a = RelayRandom::hex(8);
  EXPECT_EQ(a.size(), 16u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, RelayRandom::hex(8));
}

/*
 * Checks the two writers: wire gives compact text, here with sorted keys, and pretty indents by
 * two spaces in insertion order. Both replace broken UTF-8 with U+FFFD instead of failing.
 */
#include "base/json/write.h"

#include <gtest/gtest.h>

namespace {

TEST(JsonWrite, WireIsCompactWithSortedKeys) {
  nlohmann::json v;
  v["result"] = {{"zeta", 1}, {"Alpha", {1, 2}}, {"beta", nullptr}};
  v["id"] = "7";
  EXPECT_EQ(json::wire(v), R"({"id":"7","result":{"Alpha":[1,2],"beta":null,"zeta":1}})");
}

TEST(JsonWrite, PrettyKeepsRecordOrder) {
  nlohmann::ordered_json v;
  v["threshold_secs"] = 30;
  v["model"] = nullptr;
  v["on_quit"] = "ask";
  v["list"] = {1};
  EXPECT_EQ(json::pretty(v),
            "{\n  \"threshold_secs\": 30,\n  \"model\": null,\n  \"on_quit\": \"ask\",\n  \"list\": [\n    1\n  ]\n}");
}

TEST(JsonWrite, ReplacesInvalidUtf8) {
  // The literal is split because a hex escape takes every hex digit after it, so b would join
  // \xFF.
  nlohmann::json v = std::string(
      "a\xFF"
      "b");
  EXPECT_EQ(json::wire(v),
            "\"a\xEF\xBF\xBD"
            "b\"");
  nlohmann::ordered_json o = {{"k", std::string("\xC3")}};
  EXPECT_EQ(json::pretty(o), "{\n  \"k\": \"\xEF\xBF\xBD\"\n}");
}

TEST(JsonWrite, EscapesControlCharacters) { EXPECT_EQ(json::wire(std::string("a\nb\x01\"")), R"("a\nb\u0001\"")"); }

}  // namespace

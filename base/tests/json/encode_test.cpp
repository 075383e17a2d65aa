/*
 * Encodes records through json_record and json_enum tables and compares the exact text, then
 * decodes the value and expects an equal record. The tables are overloads picked by the type of an
 * unnamed pointer parameter, so one description per type serves both directions. Output is checked
 * for a value type that sorts its keys and for one that keeps the table's order.
 */
#include "base/json/encode.h"

#include <gtest/gtest.h>

namespace {

enum class OnQuit { ask, keep_running };
inline auto json_enum(const OnQuit*) {
  return json::words<OnQuit>({{"ask", OnQuit::ask}, {"keep_running", OnQuit::keep_running}});
}

struct Inner {
  uint16_t cols = 0;
  bool operator==(const Inner&) const = default;
};
inline auto json_record(const Inner*) { return json::record("Inner", json::required("cols", &Inner::cols)); }

struct Outer {
  std::string pane_id;
  std::optional<std::string> label;
  // Two layers tell a missing key from an explicit null: an empty outer optional is left out of
  // the text, while an outer one holding an empty inner one is written as null.
  std::optional<std::optional<int64_t>> limit;
  OnQuit on_quit = OnQuit::ask;
  std::vector<Inner> sizes;
  std::map<std::string, double> costs;
  bool operator==(const Outer&) const = default;
};
inline auto json_record(const Outer*) {
  return json::record("Outer", json::required("pane_id", &Outer::pane_id), json::field("label", &Outer::label),
                      json::field("limit", &Outer::limit), json::field("on_quit", &Outer::on_quit),
                      json::field("sizes", &Outer::sizes), json::field("costs", &Outer::costs));
}

TEST(JsonEncode, WritesWhatTheTableReadsAndReadsBackTheSame) {
  // An unset label leaves no key, yet empty sizes and costs are still written, as [] and {}.
  const std::pair<Outer, std::string> cases[] = {
      {{.pane_id = "%1"}, R"({"costs":{},"on_quit":"ask","pane_id":"%1","sizes":[]})"},
      {{.pane_id = "%2",
        .label = "x",
        .limit = std::optional<int64_t>(),
        .on_quit = OnQuit::keep_running,
        .sizes = {{80}, {120}},
        .costs = {{"a", 0.5}}},
       R"({"costs":{"a":0.5},"label":"x","limit":null,"on_quit":"keep_running","pane_id":"%2","sizes":[{"cols":80},{"cols":120}]})"},
      {{.pane_id = "%3", .limit = std::optional<int64_t>(7)},
       R"({"costs":{},"limit":7,"on_quit":"ask","pane_id":"%3","sizes":[]})"},
  };
  for (const auto& [record, text] : cases) {
    auto wire = json::encode(record);
    EXPECT_EQ(wire.dump(), text);
    EXPECT_EQ(json::decode<Outer>(wire).value(), record) << text;
  }
}

TEST(JsonEncode, OrderedFormKeepsTheTablesOrder) {
  auto file = json::encode<nlohmann::ordered_json>(Outer{.pane_id = "%1", .label = "x"});
  EXPECT_EQ(file.dump(), R"({"pane_id":"%1","label":"x","on_quit":"ask","sizes":[],"costs":{}})");
}

}  // namespace

// Not built yet: the conductor, which splits a goal into parts run by
// several agents. Built code reads its records: a planned part as the app
// sends it, and the mark an inbox entry carries for its part, which no run
// gives yet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/decode.h"

namespace conductor {

// One planned part of a conductor run as the app sends it.
struct PartPlan {
  std::string title;
  std::string kind;
  std::string folder;
  std::string instruction;
  std::vector<uint64_t> after;
  std::optional<std::string> model;
  std::string where = "mac";
};
inline auto json_record(const PartPlan*) {
  return json::record("PartPlan", json::field("title", &PartPlan::title), json::required("kind", &PartPlan::kind),
                      json::required("folder", &PartPlan::folder), json::field("instruction", &PartPlan::instruction),
                      json::field("after", &PartPlan::after), json::field("model", &PartPlan::model),
                      json::field("where", &PartPlan::where));
}

// The part of a split goal that one agent runs.
struct Mark {
  std::string run;
  std::string goal;
  std::uint32_t part = 0;
  std::uint32_t of = 0;
};
// {"goal", "of", "part", "run"}.
inline void to_json(nlohmann::json& out, const Mark& mark) {
  out = {{"goal", mark.goal}, {"of", mark.of}, {"part", mark.part}, {"run", mark.run}};
}

// The mark of the part that the agent `target` runs ("runs lock").
inline std::optional<Mark> mark_of(std::string_view) { return std::nullopt; }

}  // namespace conductor

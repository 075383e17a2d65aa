// The conductor, which splits a goal into parts run by several agents. So
// far only the mark an inbox entry carries for its part, which no run
// gives yet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace conductor {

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

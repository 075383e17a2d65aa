// Which agents edit the same files ("overlaps lock"). Only the shell the
// poll view reads exists so far: agents are not yet compared, so the
// tracker finds no overlap.
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "clock/clock.h"

namespace overlap {

// What one agent works on.
struct Agent {};

// Two or more agents on the same files.
struct Overlap {};
inline void to_json(nlohmann::json& out, const Overlap&) { out = nlohmann::json::object(); }

class Tracker {
 public:
  // Takes the agents now at work and gives the overlaps among them.
  std::vector<Overlap> update(const std::vector<Agent>&, clocks::Steady) { return {}; }
};

}  // namespace overlap

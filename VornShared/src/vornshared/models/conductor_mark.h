// An agent's place in a conductor run: the "conductor" of an inbox entry.
#pragma once

#include "vornshared/codable/reply_decode.h"

#include <cstdint>
#include <string>

namespace VornShared {

struct ConductorMark {
  std::string run;  // the run's id
  std::string goal;
  std::int64_t part = 0;
  std::int64_t of = 0;  // how many parts the run has
  bool operator==(const ConductorMark&) const = default;
};

inline auto json_record(const ConductorMark*) {
  return json::record("ConductorMark", json::required("run", &ConductorMark::run),
                      json::required("goal", &ConductorMark::goal), json::required("part", &ConductorMark::part),
                      json::required("of", &ConductorMark::of));
}

}  // namespace VornShared

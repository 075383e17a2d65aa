// An agent's place in a conductor run: the "conductor" of an inbox entry.
#pragma once

#include "client/json_decode.h"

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

inline auto jsonRecord(const ConductorMark*) {
  return record(required("run", &ConductorMark::run), required("goal", &ConductorMark::goal),
                required("part", &ConductorMark::part), required("of", &ConductorMark::of));
}
// The four keys, in field order.
nlohmann::ordered_json encode(const ConductorMark& mark);

}  // namespace VornShared

// "away.summary": what happened while the person was away. The looks at
// the watched agents (away_watch/) are made first, then the away log
// (away/) is taken for the whole summary.
#pragma once

#include <cstdint>
#include <span>

#include "base/json/decode.h"
#include "service/method.h"

namespace service {

struct AwayParams {
  uint64_t since = 0;  // whole seconds since the Unix epoch
};
inline auto json_record(const AwayParams*) {
  return json::record("AwayParams", json::required("since", &AwayParams::since));
}

// The family's rows of the method table.
std::span<const Method> away_methods();

}  // namespace service

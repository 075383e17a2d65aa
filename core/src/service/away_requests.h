// "away.summary" and the away watch: what happened while the person was
// away. The looks at the watched agents are made first, then the away log
// (away/) is taken for the whole sweep or summary.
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

// Starts the away watch: a sweep every 2 s on a thread of its own.
void watch_away(Service& service);

}  // namespace service

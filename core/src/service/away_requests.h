// Not built yet: what happened while the person was away.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "json/decode.h"
#include "service/method.h"
#include "service/request.h"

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

// "terminal.size": the size of the service's own terminals.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/json/decode.h"
#include "service/method.h"
#include "service/request.h"

namespace service {

struct SizeParams {
  uint16_t cols = 0;
  uint16_t rows = 0;
};
inline auto json_record(const SizeParams*) {
  return json::record("SizeParams", json::required("cols", &SizeParams::cols),
                      json::required("rows", &SizeParams::rows));
}

// The family's rows of the method table.
std::span<const Method> terminal_methods();

}  // namespace service

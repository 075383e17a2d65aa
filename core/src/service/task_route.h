// Where a new task goes: "task.route" asks the AI service for the folder
// and kind of a request, "task.plan" decides them by rules alone.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "base/json/decode.h"
#include "service/method.h"

namespace service {

struct RouteTaskParams {
  std::string text;
  std::optional<std::string> this_;
};
inline auto json_record(const RouteTaskParams*) {
  return json::record("RouteTaskParams", json::required("text", &RouteTaskParams::text),
                      json::field("this", &RouteTaskParams::this_));
}

// The family's rows of the method table.
std::span<const Method> task_route_methods();

}  // namespace service

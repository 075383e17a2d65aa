// Requests about agents: moving, chatting with, typing into, interrupting and
// marking one.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/json/decode.h"
#include "service/inbox_answer.h"
#include "service/method.h"
#include "service/request.h"
#include "service/service.h"

namespace service {

struct TypeParams {
  std::string target;
  std::string text;
};
inline auto json_record(const TypeParams*) {
  return json::record("TypeParams", json::required("target", &TypeParams::target),
                      json::required("text", &TypeParams::text));
}

// The family's rows of the method table.
std::span<const Method> agent_methods();

}  // namespace service

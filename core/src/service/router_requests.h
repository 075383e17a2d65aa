// Requests that route the person's words: the preview of the agents a
// request could go to (ranked by the AI service, else picked by the
// person) and sending it to an agent already running or to a new one.
// Their work is router_ask/routing.h's; "router.send" decodes straight
// into its `router::Sending`.
//
// Each handler runs on its connection thread.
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
#include "service/service.h"

namespace service {

struct PreviewParams {
  std::string text;
};
inline auto json_record(const PreviewParams*) {
  return json::record("PreviewParams", json::field("text", &PreviewParams::text));
}

// The family's rows of the method table.
std::span<const Method> router_methods();

}  // namespace service

// Requests that route the person's words: the preview of the agents a
// request could go to (ranked by the AI service, else picked by the
// person) and sending it to an agent already running or to a new one.
// Their work is router_ask/routing.h's.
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

struct SendParams {
  std::string target;
  std::string text;
  bool confirm = false;
  std::optional<std::string> name;
  std::optional<std::string> directory;
  std::optional<std::string> kind;
};
inline auto json_record(const SendParams*) {
  return json::record("SendParams", json::field("target", &SendParams::target), json::field("text", &SendParams::text),
                      json::field("confirm", &SendParams::confirm), json::field("name", &SendParams::name),
                      json::field("directory", &SendParams::directory), json::field("kind", &SendParams::kind));
}

// "router.send": types the text into a running agent's pane, or launches a
// new agent for the target "__new__". The outcome names what happened.
Outcome send(Parts& service, const SendParams& p);

// The family's rows of the method table.
std::span<const Method> router_methods();

}  // namespace service

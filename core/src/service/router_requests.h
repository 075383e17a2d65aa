// Requests that route the person's words to an agent (not built yet), and the
// agents the router may send to.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "json/decode.h"
#include "router/router.h"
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

// The agents the router may send to, in the order the app lists them.
std::vector<router::AgentView> agent_views(Service& service);

// The family's rows of the method table.
std::span<const Method> router_methods();

}  // namespace service

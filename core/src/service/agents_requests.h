// Requests of the agents' set-up screen: every kind's state, and starting
// or stopping an install or a sign-in in the service's own terminals.
#pragma once

#include <span>

#include "base/json/decode.h"
#include "service/method.h"
#include "setup_agents/setup_agents.h"

namespace service {

struct AgentSetupParams {
  setup_agents::Kind kind = setup_agents::Kind::claude;
};
inline auto json_record(const AgentSetupParams*) {
  return json::record("AgentSetupParams", json::required("kind", &AgentSetupParams::kind));
}

std::span<const Method> agents_methods();

}  // namespace service

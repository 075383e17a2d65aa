// Requests about agents: moving, chatting with, typing into, interrupting and
// marking one, dismissing a failed start, setting up the agents' programs and
// whether their command lines are signed in.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "json/decode.h"
#include "service/inbox_answer.h"
#include "service/method.h"
#include "service/request.h"
#include "service/service.h"

namespace setup_agents {

// An agent's command-line program, as agent setup names it.
enum class Kind { claude, codex, vibe, open_code, grok };
inline auto json_enum(const Kind*) {
  return json::words<Kind>({{"claude", Kind::claude},
                            {"codex", Kind::codex},
                            {"vibe", Kind::vibe},
                            {"open_code", Kind::open_code},
                            {"grok", Kind::grok}});
}

}  // namespace setup_agents

namespace service {

struct AgentSetupParams {
  setup_agents::Kind kind = setup_agents::Kind::claude;
};
inline auto json_record(const AgentSetupParams*) {
  return json::record("AgentSetupParams", json::required("kind", &AgentSetupParams::kind));
}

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

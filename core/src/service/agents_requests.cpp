/*
 * Answers the set-up screen by passing each request to setup_agents together with the service's
 * own pane server, and turning the resulting state into JSON. Nothing is kept here between
 * requests.
 */
#include "service/agents_requests.h"

#include "service/service.h"
#include "setup_agents_jobs/setup_agents_jobs.h"

namespace service {
namespace {

Outcome agents_setup(Parts& service) {
  nlohmann::json agents = nlohmann::json::array();
  for (const auto& agent : setup_agents::status(service.flockets().vorn))
    agents.push_back(setup_agents::to_json(agent));
  return nlohmann::json{{"agents", agents}};
}

// Shared by install and sign-in: a start that failed becomes a setup_failed refusal carrying its
// sentence, and one that began returns the agent's new state.
Outcome answer(std::expected<setup_agents::AgentSetup, std::string> started) {
  if (!started) return std::unexpected(Failure::setup_failed(std::move(started.error())));
  return setup_agents::to_json(*started);
}

Outcome agents_install(Parts& service, const AgentSetupParams& params) {
  return answer(setup_agents::install(service.flockets().vorn, params.kind));
}

Outcome agents_sign_in(Parts& service, const AgentSetupParams& params) {
  return answer(setup_agents::sign_in(service.flockets().vorn, params.kind));
}

// Cancelling has no failure path here: it replies with the state that cancel returns.
Outcome agents_cancel(Parts& service, const AgentSetupParams& params) {
  return setup_agents::to_json(setup_agents::cancel(service.flockets().vorn, params.kind));
}

}  // namespace

std::span<const Method> agents_methods() {
  static const Method rows[] = {
      {"agents.setup", plain<agents_setup>},
      {"agents.install", decoded<AgentSetupParams, agents_install>},
      {"agents.sign_in", decoded<AgentSetupParams, agents_sign_in>},
      {"agents.cancel", decoded<AgentSetupParams, agents_cancel>},
  };
  return rows;
}

}  // namespace service

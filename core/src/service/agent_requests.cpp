#include "service/agent_requests.h"

#include <fmt/format.h>

#include "panex/records.h"
#include "providers/providers.h"
#include "service/internal/gates.h"
#include "service/service.h"
#include "vorn/launch.h"

namespace service {
namespace {

// Only failed starts can be dismissed; one still going stays shown.
Outcome dismiss_launch(Service& service, const TargetParams& p) {
  service.launches().with([&](vorn::Launches& launches) {
    std::erase_if(launches,
                  [&](const vorn::Launch& l) { return l.name == p.target && l.state == vorn::LaunchState::failed; });
  });
  return done();
}

Outcome mark_read(Service& service, const TargetParams& p) {
  if (!service.inbox().with([&](inbox::Inbox& in) { return in.mark_read(p.target); }))
    return std::unexpected(Failure::no_such_agent(fmt::format("{} is not in the inbox", p.target)));
  return done();
}

Outcome providers_status(Service&) { return providers::status_result(); }

// An agent's conversation for the app's chat view, read from its session
// files under "sessions lock".
Outcome chat(Service& service, const TargetParams& p) {
  auto entry = entry_of(service, p.target);
  if (!entry) return std::unexpected(Failure::no_such_agent("That agent is no longer running."));
  auto messages = service.sessions().with([&](session::Sessions& sessions) {
    return sessions.chat(service.flockets().of(entry->origin), entry->pane_id, entry->kind, entry->cwd);
  });
  if (!messages) return nlohmann::json{{"available", false}, {"reason", messages.error()}};
  return nlohmann::json{{"available", true}, {"messages", *messages}};
}

// Only the phone's stop is built; the Mac's and the voice's interrupt
// comes with the agents' operations.
Outcome interrupt(const Call& call) {
  auto p = decode<TargetParams>(call.params);
  if (!p) return std::unexpected(p.error());
  if (p->source == Source::phone) return stop_from_phone(call.service, p->target);
  return not_built<void>(call);
}

}  // namespace

std::span<const Method> agent_methods() {
  static const Method rows[] = {
      {"agent.move", not_built<TargetParams>},
      {"agent.chat", decoded<TargetParams, chat>},
      {"agent.suggest", not_built<TargetParams>},
      {"agent.type", not_built<TypeParams>},
      {"agent.mark_read", decoded<TargetParams, mark_read>},
      {"agent.interrupt", interrupt},
      {"launch.dismiss", decoded<TargetParams, dismiss_launch>},
      {"agents.setup", not_built<void>},
      {"agents.install", not_built<AgentSetupParams>},
      {"agents.sign_in", not_built<AgentSetupParams>},
      {"agents.cancel", not_built<AgentSetupParams>},
      {"providers.status", plain<providers_status>},
  };
  return rows;
}

}  // namespace service

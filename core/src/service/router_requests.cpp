#include "service/router_requests.h"

#include "service/internal/state.h"

namespace service {

std::vector<router::AgentView> agent_views(Service& service) {
  auto listed = service.inbox().with([](inbox::Inbox& in) { return in.listed(); });
  std::vector<router::AgentView> views;
  for (const auto& entry : listed) {
    if (entry.origin == panex::Origin::Elsewhere) continue;
    auto about = summary(service, entry);
    views.push_back({.name = entry.target,
                     .title = about ? about->title : std::nullopt,
                     .kind = entry.kind,
                     .cwd = entry.cwd.value_or(""),
                     .state = std::string(state_word(entry))});
  }
  return views;
}

std::span<const Method> router_methods() {
  static const Method rows[] = {
      {"router.preview", not_built<PreviewParams>},
      {"router.send", not_built<SendParams>},
  };
  return rows;
}

}  // namespace service

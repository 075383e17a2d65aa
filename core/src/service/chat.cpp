// An agent's conversation for the app's chat view, read from its session
// files under "sessions lock".
#include "service/service.h"

namespace service {

Outcome Service::chat(const std::string& target) {
  auto entry = entry_of(target);
  if (!entry) return std::unexpected(Failure{"no_such_agent", "That agent is no longer running."});
  auto messages = sessions_->with([&](session::Sessions& sessions) {
    return sessions.chat(flockets_.of(entry->origin), entry->pane_id, entry->kind, entry->cwd);
  });
  if (!messages) return nlohmann::json{{"available", false}, {"reason", messages.error()}};
  return nlohmann::json{{"available", true}, {"messages", *messages}};
}

}  // namespace service

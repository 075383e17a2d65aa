// The colour of an agent among those the inbox and the talk show together.
#include "vornkit/agents/agent_frame.h"
#include "vornkit/surroundings/surroundings.h"

namespace VornKit {

// Collects the names of the inbox entries and of both ends of each thread and waiting message, so
// the colour is chosen against the whole group.
int AgentsModel::hue(const std::string& identifier) const {
  std::vector<std::string> ids;
  if (const auto& list = surroundings().inbox.get()) {
    for (const auto& entry : list->entries) ids.push_back(entry.target);
    if (list->talk) {
      for (const auto& thread : list->talk->threads) {
        ids.push_back(thread.asker.name);
        ids.push_back(thread.asked.name);
      }
      for (const auto& message : list->talk->waiting) {
        ids.push_back(message.from.name);
        ids.push_back(message.to.name);
      }
    }
  }
  // Added so that assign also gets an agent the inbox doesn't list, or any agent before an inbox
  // reply exists.
  ids.push_back(identifier);
  auto assigned = AgentHue::assign(ids);
  auto found = assigned.find(identifier);
  return found == assigned.end() ? 0 : found->second;
}

}  // namespace VornKit

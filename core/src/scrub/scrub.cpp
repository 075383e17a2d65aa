#include "scrub/scrub.h"

namespace scrub {

// Nothing of a text leaves the machine until the real rules decide what may.
std::string text(std::string_view text) { return text.empty() ? std::string() : std::string("[redacted]"); }

std::vector<router::Folder> folders(const std::vector<router::Folder>& folders) {
  std::vector<router::Folder> out;
  for (const auto& folder : folders) {
    auto path = text(folder.path);
    bool seen = false;
    for (const auto& kept : out) seen = seen || kept.path == path;
    if (!seen) out.push_back({path, folder.why});
  }
  return out;
}

std::vector<router::AgentView> agents(const std::vector<router::AgentView>& agents) {
  auto out = agents;
  for (auto& agent : out) {
    agent.cwd = text(agent.cwd);
    if (agent.title) agent.title = text(*agent.title);
  }
  return out;
}

}  // namespace scrub

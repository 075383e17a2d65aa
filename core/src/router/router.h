// Routing a request to an agent. So far only the records the router and
// the AI service exchange: the agents and folders offered, and the picks.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace router {

struct AgentView {
  std::string name;
  std::optional<std::string> title;
  std::string kind;
  std::string cwd;
  std::string state;
  bool operator==(const AgentView&) const = default;
};

// {"cwd", "kind", "name", "state"} and "title" when there is one.
inline void to_json(nlohmann::json& out, const AgentView& view) {
  out = {{"name", view.name}, {"kind", view.kind}, {"cwd", view.cwd}, {"state", view.state}};
  if (view.title) out["title"] = *view.title;
}

// A folder offered for a new task, and why it is offered.
struct Folder {
  std::string path;
  std::string why;
  bool operator==(const Folder&) const = default;
};

inline void to_json(nlohmann::json& out, const Folder& folder) { out = {{"path", folder.path}, {"why", folder.why}}; }

// An agent the AI service would send the request to ("__new__": a new one).
struct Candidate {
  std::string target;
  std::string reason;
  bool operator==(const Candidate&) const = default;
};

// The folder and agent kind the AI service picks for a new task.
struct FolderPick {
  std::string folder;
  std::string agent_kind;
  std::string reason;
  bool operator==(const FolderPick&) const = default;
};

}  // namespace router

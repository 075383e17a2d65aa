// Routing a request: the records the router and the AI service exchange
// (the agents and folders offered, and the picks), and the two readers of
// a request's own words that pre-fill the person's choice when no model
// picks: which agent kind and which offered folder the words name.
//
// Asking the AI service (`router::Router`, `router::SettingsRouter`,
// `router::suggest`) sits one layer up, in router_ask/router_ask.h.
//
// Pure functions; no state, no lock.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The agent kind the words name: "codex", "vibe" (Mistral, or "vibe" right
// after "ask", "use" or "with"), "opencode" (also "open code" after one of
// those), "grok"; "claude" when they name none.
std::string kind_named(std::string_view text);

// The path of the offered folder the words name: the "this" folder when
// the word "this" is said, else the first folder whose last component (3
// bytes or more, any case) is one of the words.
std::optional<std::string> folder_named(std::string_view text, const std::vector<Folder>& folders);

}  // namespace router

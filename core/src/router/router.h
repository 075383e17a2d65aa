// Routing a request to an agent. So far only the view of an agent that the
// router is offered.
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

}  // namespace router

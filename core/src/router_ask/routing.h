// The work of the router's requests on the shared parts: the agents the
// router may send to, the preview of where a request could go, sending it
// to an agent already running or to a new one, the routing of a new task,
// and the notes shown when the AI service doesn't answer.
//
// The inbox lock is taken briefly and on its own, never while the AI
// service is asked.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/unanswered.h"
#include "base/json/decode.h"
#include "parts/parts.h"
#include "router/router.h"
#include "router_ask/router_ask.h"
#include "failure/failure.h"

namespace router {

using parts::Parts;

// The agents the router may send to, in the order the app lists them.
std::vector<AgentView> agent_views(Parts& parts);

// The note shown in place of the AI service's ranking or suggestions.
std::string_view routing_note(ai::Unanswered why);
// The note of a task's folder that the AI service didn't pick.
std::string_view folder_note(ai::Unanswered why);

// The router the requests ask.
const Router& router_in_use();

// The agents `router` ranks for the text, each with its state word and
// what sending would do, else the person picks.
nlohmann::json preview(Parts& parts, const Router& router, std::string_view text);

// Types the text into a running agent's pane, or launches a new agent for
// the target "__new__". The outcome names what happened.
struct Sending {
  std::string target;
  std::string text;
  bool confirm = false;
  std::optional<std::string> name;
  std::optional<std::string> directory;
  std::optional<std::string> kind;
};
// "router.send"'s params, in the object or the array form.
inline auto json_record(const Sending*) {
  return json::record("SendParams", json::field("target", &Sending::target), json::field("text", &Sending::text),
                      json::field("confirm", &Sending::confirm), json::field("name", &Sending::name),
                      json::field("directory", &Sending::directory), json::field("kind", &Sending::kind));
}
service::Outcome send(Parts& parts, const Sending& sending);

// The AI service's folder and kind for the request, else the person's
// choice pre-filled from the request's words. Never fails.
nlohmann::json route_task(Parts& parts, const Router& router, std::string_view text,
                          const std::optional<std::string>& this_folder);

// The agent whose folder the request text names: its folder's last
// component, lower-cased, found in the lower-cased text (one-byte names
// never match); the first such agent.
std::optional<std::string> mentioned(std::string_view text, const std::vector<AgentView>& views);

// A preview with no candidates: the person picks.
nlohmann::json manual_preview(std::string_view text, const std::optional<std::string>& suggestion,
                              std::string_view note);

}  // namespace router

// Requests that route the person's words: the preview of the agents a
// request could go to (ranked by the AI service, else picked by the
// person), sending it to an agent already running or to a new one; the
// routing of a new task that "task.route" answers (service/task_route.h),
// the agents the router may send to, and the notes shown when the AI
// service doesn't answer.
//
// Each handler runs on its connection thread; the inbox lock is taken
// briefly and on its own, never while the AI service is asked.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ai/unanswered.h"
#include "base/json/decode.h"
#include "router_ask/router_ask.h"
#include "router/router.h"
#include "service/method.h"
#include "service/request.h"
#include "service/service.h"

namespace service {

struct PreviewParams {
  std::string text;
};
inline auto json_record(const PreviewParams*) {
  return json::record("PreviewParams", json::field("text", &PreviewParams::text));
}

struct SendParams {
  std::string target;
  std::string text;
  bool confirm = false;
  std::optional<std::string> name;
  std::optional<std::string> directory;
  std::optional<std::string> kind;
};
inline auto json_record(const SendParams*) {
  return json::record("SendParams", json::field("target", &SendParams::target), json::field("text", &SendParams::text),
                      json::field("confirm", &SendParams::confirm), json::field("name", &SendParams::name),
                      json::field("directory", &SendParams::directory), json::field("kind", &SendParams::kind));
}

// "router.send": types the text into a running agent's pane, or launches a
// new agent for the target "__new__". The outcome names what happened.
Outcome send(Parts& service, const SendParams& p);

// The agents the router may send to, in the order the app lists them.
std::vector<router::AgentView> agent_views(Parts& service);

// The note shown in place of the AI service's ranking or suggestions.
std::string_view routing_note(ai::Unanswered why);
// The note of a task's folder that the AI service didn't pick.
std::string_view folder_note(ai::Unanswered why);

// The router the handlers ask.
const router::Router& router_in_use();

// "task.route": the AI service's folder and kind for the request, else the
// person's choice pre-filled from the request's words. Never fails.
nlohmann::json route_task(Parts& service, const router::Router& router, std::string_view text,
                          const std::optional<std::string>& this_folder);

// The agent whose folder the request text names: its folder's last
// component, lower-cased, found in the lower-cased text (one-byte names
// never match); the first such agent.
std::optional<std::string> mentioned(std::string_view text, const std::vector<router::AgentView>& views);

// A preview with no candidates: the person picks.
nlohmann::json manual_preview(std::string_view text, const std::optional<std::string>& suggestion,
                              std::string_view note);

// The family's rows of the method table.
std::span<const Method> router_methods();

}  // namespace service

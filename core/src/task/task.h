// Not built yet: the tasks the person started. The inbox's views read
// which agent runs each and what it was asked, and the app's requests
// carry the start it asks for; the store is empty.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/decode.h"

namespace task {

struct Start {
  std::string folder;
  std::string prompt;
  std::string agent_kind;
  std::optional<std::string> reuse;
  std::optional<std::string> model;
};
inline auto json_record(const Start*) {
  return json::record("Start", json::required("folder", &Start::folder), json::required("prompt", &Start::prompt),
                      json::required("agent_kind", &Start::agent_kind), json::field("reuse", &Start::reuse),
                      json::field("model", &Start::model));
}

struct Task {
  std::string id;       // "t{seconds}-{n}"
  std::string target;   // the agent running it; empty until known
  std::string request;  // what the person asked
};

// The ids of the tasks in memory, oldest first ("tasks lock").
std::vector<std::string> ids();
std::optional<Task> find(std::string_view id);

}  // namespace task

// Not built yet: the tasks the person started. The inbox's views read
// which agent runs each and what it was asked, and the app's requests
// carry the start it asks for; the store is empty.
#pragma once

#include <nlohmann/json.hpp>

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

// One file a task changed, and how ("edited", "added"...).
struct Change {
  std::string path;
  std::string how;
  bool operator==(const Change&) const = default;
};
// {"path", "how"}.
void to_json(nlohmann::json& out, const Change& change);

// The first sentence of an agent's reply as one line of at most 140
// characters, without heading and list marks, bold or code quotes; none
// when the text has no words.
std::optional<std::string> first_sentence(std::string_view text);

// The model arguments of an agent kind's program: "-m" and the model for
// "codex", "--model" and the model for "claude", none for other kinds.
std::vector<std::string> model_args(std::string_view kind, const std::optional<std::string>& model);

// The ids of the tasks in memory, oldest first ("tasks lock").
std::vector<std::string> ids();
std::optional<Task> find(std::string_view id);

}  // namespace task

// The tasks the person started, as far as the inbox's views read them:
// which agent runs each and what it was asked. The store is empty until
// tasks are built.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace task {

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

// The ids of the tasks in memory, oldest first ("tasks lock").
std::vector<std::string> ids();
std::optional<Task> find(std::string_view id);

}  // namespace task

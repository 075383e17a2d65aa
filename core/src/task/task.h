// The tasks the person started, as far as the inbox's views read them:
// which agent runs each and what it was asked. The store is empty until
// tasks are built.
#pragma once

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

// The ids of the tasks in memory, oldest first ("tasks lock").
std::vector<std::string> ids();
std::optional<Task> find(std::string_view id);

}  // namespace task

// One task as "task.list" reports it: the fields the inbox layout reads.
#pragma once

#include "client/json_decode.h"

#include <optional>
#include <string>

namespace VornShared {

struct TaskGit {
  std::optional<std::string> waiting;  // what the changes wait for: "commit", "push"
  bool operator==(const TaskGit&) const = default;
};

struct TaskRecap {
  enum class State { working, needsYou, done };

  std::string taskId;
  std::string agent;  // the target of the agent that ran it
  std::string folder;
  State state = State::working;
  bool failed = false;
  std::optional<TaskGit> git;
  bool operator==(const TaskRecap&) const = default;
};

}  // namespace VornShared

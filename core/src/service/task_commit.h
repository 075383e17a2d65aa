// Commits and pull requests of a finished task: the params records and the
// family's rows of the method table. How a task is found for them is
// `commit_call`'s (commit_call/commit_call.h), the work itself the `commit`
// module's (git/git.h).
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "git/commit.h"
#include "git/words.h"
#include "base/json/decode.h"
#include "service/method.h"
#include "task/task.h"

namespace service {

struct TaskOnly {
  std::string task_id;
  std::string lang;  // the app's language word; French texts when it begins with "fr"
};
inline auto json_record(const TaskOnly*) {
  return json::record("TaskOnly", json::required("task_id", &TaskOnly::task_id), json::field("lang", &TaskOnly::lang));
}

// `way` ("gh" or "browser") is checked by the handler.
struct TaskPull {
  std::string task_id;
  std::string title;
  std::string body;
  std::string way;
};
inline auto json_record(const TaskPull*) {
  return json::record("TaskPull", json::required("task_id", &TaskPull::task_id),
                      json::required("title", &TaskPull::title), json::field("body", &TaskPull::body),
                      json::required("way", &TaskPull::way));
}

// Read only from an object: `task_id` first, then the same object as the
// confirmed commit.
struct CommitParams {
  std::string task_id;
  commit::Confirmed confirmed;
};
json::Result<CommitParams> json_decode(const nlohmann::json& value, const CommitParams*);

// The family's rows of the method table.
std::span<const Method> task_commit_methods();

}  // namespace service

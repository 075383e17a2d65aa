// Commits and pull requests of a finished task: the params records, how a
// task is found for them, and the family's rows of the method table. The
// work itself is the `commit` module's (git/git.h).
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

namespace commit_call {

// What the commit calls read of a task's record.
struct TaskRecord {
  std::string id;
  std::string folder;
  std::string request;
  std::optional<std::string> finished;         // the line it finished with; none while it runs
  std::vector<task::Change> finished_changes;  // as recorded at the finish
};

// Where the commit calls find a task's record and its changes now: by
// default the task records and the files changed since the task's start.
struct TaskLookup {
  std::function<std::optional<TaskRecord>(const std::string& task_id)> record;
  std::function<std::optional<std::vector<task::Change>>(const std::string& task_id)> changes_now;
};
TaskLookup task_records();
void use_task_lookup(TaskLookup lookup);

// The files the task's snapshot says changed, without folders and ".git";
// none when there is no usable snapshot.
std::optional<std::vector<task::Change>> snapshot_changes(const std::string& task_id,
                                                          const env::Env& env = env::process());

struct TaskTold {
  TaskRecord task;
  std::optional<std::vector<task::Change>> changes;  // none when they can't be told
  commit::words::Told told;
};
// "no_task" or "not_done" when the task can't be committed for.
std::expected<TaskTold, Failure> task_told(const std::string& task_id, std::string_view lang);

// Makes the commit and records it with the task: the commit::Committed.
Outcome commit_confirmed(const TaskTold& found, const commit::Confirmed& confirmed, const env::Env& env);

}  // namespace commit_call

}  // namespace service

// The hands of the commit and pull-request requests: how a task is found
// for them (its record and its changes now, replaceable in tests), the
// words its commit is told with, the commit made and recorded with the
// task, gh's state in a folder, and the commit module's refusals as
// requests' failures. Holds no state but the task lookup, behind its own
// lock; any thread may call it.
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/commit.h"
#include "git/pull.h"
#include "git/words.h"
#include "failure/failure.h"
#include "task/task.h"

namespace commit_call {

using service::Failure;
using service::Outcome;

// A refusal of the commit module as a request's failure.
Failure failure(const commit::Refusal& refusal);

// What gh can do in the folder, found and run in `env`.
commit::pull::GhState gh_in(const std::string& folder, const env::Env& env);

// An opened pull request, or its refusal.
Outcome done_json(std::expected<commit::pull::Done, commit::Refusal> done);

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

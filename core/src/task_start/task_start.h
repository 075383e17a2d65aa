// Starting a task: the checks in front of the task record, then giving the
// request to the idle agent the person picked, else the ready agent, else a
// new one; a start that fails after its record was made forgets it again.
// Also the agents that could take a task in a folder and the project
// folders the running agents work in. The plan of a new task is
// `task_start/plan.h`, a task's recap `task_start/recap.h`. Each lock is
// taken alone and released before the next.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "panex/records.h"
#include "parts/parts.h"
#include "failure/failure.h"
#include "task/task.h"

namespace task_start {

// VORN_TASK_ROOT when set and not empty, else HOME, else empty.
std::string task_root(const env::Env& env = env::process());
// HOME, else empty.
std::string home_root(const env::Env& env = env::process());

// The task started, or the sentence for the person. `remember` notes the
// start in tasks.json and tells the ready agent what to keep ready next.
std::expected<task::Started, std::string> start_task_as(parts::Parts& service, const task::Start& start,
                                                        const std::string& root, bool remember);

struct Idle {
  std::string target;
  panex::Origin origin = panex::Origin::Yours;
  bool operator==(const Idle&) const = default;
};

// The idle agents of `kind` in the folder or its project, best first: ours
// in the folder, ours in the project, the person's in the folder, theirs
// in the project.
std::vector<Idle> idle_agents_in(parts::Parts& service, const std::string& folder, const std::string& kind);

// The checked project folder of a branch's commit or pull request: inside
// the home folder, else the failure "bad_folder".
std::expected<std::string, service::Failure> branch_folder(const std::string& folder,
                                                           const env::Env& env = env::process());

// The distinct project roots of the inbox's agents, in inbox order, without
// `exclude`.
std::vector<std::string> project_roots(parts::Parts& service, const std::string& exclude);

}  // namespace task_start

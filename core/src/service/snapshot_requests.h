// The snapshot family of requests: taking a snapshot before a task, why undo
// is off, the undo plan, the task's changes, restoring, the store's space
// and emptying it; and `task.diff`, a file of a task against its copy. The
// work is the snapshot module's; these only decode and wrap its answers.
#pragma once

#include <nlohmann/json.hpp>

#include <span>
#include <string>
#include <vector>

#include "base/json/decode.h"
#include "service/method.h"
#include "service/request.h"
#include "service/task_requests.h"

namespace service {

struct SnapshotParams {
  std::string task_id;
  std::string folder;
};
inline auto json_record(const SnapshotParams*) {
  return json::record("SnapshotParams", json::required("task_id", &SnapshotParams::task_id),
                      json::required("folder", &SnapshotParams::folder));
}

struct RestoreParams {
  std::string task_id;
  std::vector<std::string> undo_anyway;
};
inline auto json_record(const RestoreParams*) {
  return json::record("RestoreParams", json::required("task_id", &RestoreParams::task_id),
                      json::field("undo_anyway", &RestoreParams::undo_anyway));
}

// Only paths among the task's own changes are read (the phone asks too).
Outcome task_diff(Parts& service, const TaskDiffParams& p);

// The family's rows of the method table.
std::span<const Method> snapshot_methods();

}  // namespace service

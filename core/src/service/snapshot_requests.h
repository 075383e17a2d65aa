// The snapshot family of requests: taking a snapshot before a task, why undo
// is off, the undo plan, the task's changes, restoring, the store's space
// and emptying it, and a file's diff against its copy (`task.diff`). The
// work is the snapshot module's; these only decode and wrap its answers.
#pragma once

#include "service/params.h"
#include "service/service.h"

namespace service {

Outcome snapshot_before_task(Service& service, const SnapshotParams& p);
Outcome snapshot_why_not(Service& service, const SnapshotParams& p);
Outcome snapshot_plan(Service& service, const TaskParams& p);
Outcome snapshot_changes(Service& service, const TaskParams& p);
Outcome snapshot_restore(Service& service, const RestoreParams& p);
Outcome snapshot_space(Service& service);
Outcome snapshot_empty(Service& service);
Outcome task_diff(Service& service, const TaskDiffParams& p);

}  // namespace service

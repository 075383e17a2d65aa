#include "service/task_requests.h"

#include "service/snapshot_requests.h"

namespace service {

std::span<const Method> task_methods() {
  static const Method rows[] = {
      {"task.plan", not_built<PlanTaskParams>}, {"task.route", not_built<RouteTaskParams>},
      {"task.start", not_built<task::Start>},   {"task.retry", not_built<TaskParams>},
      {"task.recap", not_built<TaskParams>},    {"task.list", not_built<void>},
      {"task.changes", not_built<TaskParams>},  {"task.diff", decoded<TaskDiffParams, task_diff>},
      {"task.dismiss", not_built<TaskParams>},  {"task.review", not_built<ReviewParams>},
  };
  return rows;
}

}  // namespace service

// Requests about tasks: starting one, retrying a failed one, its recap,
// the list of recaps, its changes, dismissing it and sending the person's
// review comments to its agent. Planning and routing, whose params are
// here, are answered with the routing requests (router_requests.h).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/json/decode.h"
#include "service/method.h"
#include "review/review.h"
#include "service/request.h"
#include "task/task.h"

namespace service {

struct TaskParams {
  std::string task_id;
};
inline auto json_record(const TaskParams*) {
  return json::record("TaskParams", json::required("task_id", &TaskParams::task_id));
}

struct TaskDiffParams {
  std::string task_id;
  std::string path;
};
inline auto json_record(const TaskDiffParams*) {
  return json::record("TaskDiffParams", json::required("task_id", &TaskDiffParams::task_id),
                      json::required("path", &TaskDiffParams::path));
}

struct ReviewParams {
  std::string task_id;
  std::vector<review::Comment> comments;
  bool confirm = false;
};
inline auto json_record(const ReviewParams*) {
  return json::record("ReviewParams", json::required("task_id", &ReviewParams::task_id),
                      json::required("comments", &ReviewParams::comments),
                      json::field("confirm", &ReviewParams::confirm));
}

// The family's rows of the method table.
std::span<const Method> task_methods();

}  // namespace service

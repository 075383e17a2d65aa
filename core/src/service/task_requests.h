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

// `this_` is the key "this": what the person's "this" refers to.
struct PlanTaskParams {
  std::string text;
  std::optional<std::string> front;
  bool front_is_file = false;
  std::optional<std::string> this_;
  bool dropped = false;
  std::optional<std::string> folder;
  std::optional<std::string> kind;
  std::optional<std::string> model;
};
inline auto json_record(const PlanTaskParams*) {
  return json::record(
      "PlanTaskParams", json::required("text", &PlanTaskParams::text), json::field("front", &PlanTaskParams::front),
      json::field("front_is_file", &PlanTaskParams::front_is_file), json::field("this", &PlanTaskParams::this_),
      json::field("dropped", &PlanTaskParams::dropped), json::field("folder", &PlanTaskParams::folder),
      json::field("kind", &PlanTaskParams::kind), json::field("model", &PlanTaskParams::model));
}

struct RouteTaskParams {
  std::string text;
  std::optional<std::string> this_;
};
inline auto json_record(const RouteTaskParams*) {
  return json::record("RouteTaskParams", json::required("text", &RouteTaskParams::text),
                      json::field("this", &RouteTaskParams::this_));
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

// The recap of a task, after looking at its agent (launch, inbox entry,
// session), stored back into the record; "not_built" for an unknown id.
std::expected<task::Recap, Failure> task_recap(Service& service, const std::string& task_id);

// "Vorn has no task {id}. It may have been cleared, or Vorn restarted."
Failure unknown_task(const std::string& task_id);

// The family's rows of the method table.
std::span<const Method> task_methods();

}  // namespace service

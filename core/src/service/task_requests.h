// Not built yet: requests about tasks (planning, routing, starting, their
// changes and the person's review), with the review's comments.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "json/decode.h"
#include "service/method.h"
#include "service/request.h"
#include "task/task.h"

namespace review {

// One comment of the person on a task's changes.
struct Comment {
  std::string path;
  std::string version;
  uint64_t line = 0;
  bool removed = false;
  std::string text;
};
inline auto json_record(const Comment*) {
  return json::record("Comment", json::required("path", &Comment::path), json::required("version", &Comment::version),
                      json::required("line", &Comment::line), json::field("removed", &Comment::removed),
                      json::required("text", &Comment::text));
}

}  // namespace review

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

// The family's rows of the method table.
std::span<const Method> task_methods();

}  // namespace service

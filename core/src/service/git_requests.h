// Not built yet: commits and pull requests of a task or a branch, with the
// commit the person confirmed.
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

namespace commit {

// The commit the person confirmed.
struct Confirmed {
  std::vector<std::string> paths;
  std::string subject;
  std::string body;
  std::optional<std::string> new_branch;
};
inline auto json_record(const Confirmed*) {
  return json::record("Confirmed", json::required("paths", &Confirmed::paths),
                      json::required("subject", &Confirmed::subject), json::field("body", &Confirmed::body),
                      json::field("new_branch", &Confirmed::new_branch));
}

}  // namespace commit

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

struct BranchOnly {
  std::string folder;
  std::string branch;
};
inline auto json_record(const BranchOnly*) {
  return json::record("BranchOnly", json::required("folder", &BranchOnly::folder),
                      json::required("branch", &BranchOnly::branch));
}

struct BranchPull {
  std::string folder;
  std::string branch;
  std::string title;
  std::string body;
  std::string way;
};
inline auto json_record(const BranchPull*) {
  return json::record("BranchPull", json::required("folder", &BranchPull::folder),
                      json::required("branch", &BranchPull::branch), json::required("title", &BranchPull::title),
                      json::field("body", &BranchPull::body), json::required("way", &BranchPull::way));
}

// Read only from an object: `task_id` first, then the same object as the
// confirmed commit.
struct CommitParams {
  std::string task_id;
  commit::Confirmed confirmed;
};
json::Result<CommitParams> json_decode(const nlohmann::json& value, const CommitParams*);

// The family's rows of the method table.
std::span<const Method> git_methods();

}  // namespace service

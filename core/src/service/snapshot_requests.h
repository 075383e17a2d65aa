// Not built yet: snapshots of a task's folder, and restoring one.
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

// The family's rows of the method table.
std::span<const Method> snapshot_methods();

}  // namespace service

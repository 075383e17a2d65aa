#include "service/snapshot_requests.h"

namespace service {

std::span<const Method> snapshot_methods() {
  static const Method rows[] = {
      {"snapshot.before_task", not_built<SnapshotParams>},
      {"snapshot.why_not", not_built<SnapshotParams>},
      {"snapshot.plan", not_built<TaskParams>},
      {"snapshot.restore", not_built<RestoreParams>},
      {"snapshot.changes", not_built<TaskParams>},
      {"snapshot.space", not_built<void>},
      {"snapshot.empty", not_built<void>},
  };
  return rows;
}

}  // namespace service

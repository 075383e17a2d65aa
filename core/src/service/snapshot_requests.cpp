#include "service/snapshot_requests.h"

#include "snapshot/snapshot.h"

namespace service {
namespace {

// A sentence of the snapshot module, as the app gets it.
template <class T>
Outcome answer(std::expected<T, std::string> done) {
  if (!done) return std::unexpected(Failure{std::string(failure_code::not_built), std::move(done.error())});
  return nlohmann::json(*done);
}

Outcome before_task(Parts&, const SnapshotParams& p) {
  return nlohmann::json(snapshot::before_task(p.task_id, p.folder));
}

Outcome why_not(Parts&, const SnapshotParams& p) {
  auto why = snapshot::why_not(p.task_id, p.folder);
  return nlohmann::json{{"why_not", why ? nlohmann::json(*why) : nlohmann::json(nullptr)}};
}

Outcome plan(Parts&, const TaskParams& p) { return answer(snapshot::plan(p.task_id)); }

Outcome changes(Parts&, const TaskParams& p) {
  auto changes = snapshot::changes(p.task_id);
  if (!changes) return std::unexpected(Failure{std::string(failure_code::not_built), std::move(changes.error())});
  return nlohmann::json{{"changes", *changes}};
}

Outcome restore(Parts&, const RestoreParams& p) {
  return answer(snapshot::restore_choosing(p.task_id, p.undo_anyway));
}

Outcome space(Parts&) { return nlohmann::json{{"bytes", snapshot::space_used()}}; }

Outcome empty(Parts&) { return nlohmann::json{{"removed", snapshot::empty()}}; }

}  // namespace

Outcome task_diff(Parts&, const TaskDiffParams& p) {
  return answer(snapshot::Store::everyday().file_diff(p.task_id, p.path));
}

std::span<const Method> snapshot_methods() {
  static const Method rows[] = {
      {"snapshot.before_task", decoded<SnapshotParams, before_task>},
      {"snapshot.why_not", decoded<SnapshotParams, why_not>},
      {"snapshot.plan", decoded<TaskParams, plan>},
      {"snapshot.restore", decoded<RestoreParams, restore>},
      {"snapshot.changes", decoded<TaskParams, changes>},
      {"snapshot.space", plain<space>},
      {"snapshot.empty", plain<empty>},
  };
  return rows;
}

}  // namespace service

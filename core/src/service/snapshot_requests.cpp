#include "service/snapshot_requests.h"

#include "snapshot/snapshot.h"

namespace service {
namespace {

// A sentence of the snapshot module, as the app gets it.
template <class T>
Outcome answer(std::expected<T, std::string> done) {
  if (!done) return std::unexpected(Failure{"not_built", std::move(done.error())});
  return nlohmann::json(*done);
}

}  // namespace

Outcome snapshot_before_task(Service&, const SnapshotParams& p) {
  return nlohmann::json(snapshot::before_task(p.task_id, p.folder));
}

Outcome snapshot_why_not(Service&, const SnapshotParams& p) {
  auto why = snapshot::why_not(p.task_id, p.folder);
  return nlohmann::json{{"why_not", why ? nlohmann::json(*why) : nlohmann::json(nullptr)}};
}

Outcome snapshot_plan(Service&, const TaskParams& p) { return answer(snapshot::plan(p.task_id)); }

Outcome snapshot_changes(Service&, const TaskParams& p) {
  auto changes = snapshot::changes(p.task_id);
  if (!changes) return std::unexpected(Failure{"not_built", std::move(changes.error())});
  return nlohmann::json{{"changes", *changes}};
}

Outcome snapshot_restore(Service&, const RestoreParams& p) {
  return answer(snapshot::restore_choosing(p.task_id, p.undo_anyway));
}

Outcome snapshot_space(Service&) { return nlohmann::json{{"bytes", snapshot::space_used()}}; }

Outcome snapshot_empty(Service&) { return nlohmann::json{{"removed", snapshot::empty()}}; }

// Only paths among the task's own changes are read (the phone asks too).
Outcome task_diff(Service&, const TaskDiffParams& p) {
  return answer(snapshot::Store::everyday().file_diff(p.task_id, p.path));
}

}  // namespace service

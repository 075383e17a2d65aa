/*
 * Wraps the snapshot module's results as outcomes for the method table. Each handler passes on the
 * decoded ids and paths with the service's environment. Where the module can fail, its sentence
 * becomes the message of a `not_built` failure; the other results are sent as plain values.
 */
#include "service/snapshot_requests.h"

#include "parts/parts.h"
#include "snapshot/snapshot.h"

namespace service {
namespace {

// A sentence of the snapshot module, as the app gets it.
template <class T>
Outcome answer(std::expected<T, std::string> done) {
  // The module gives only a sentence, so each failure passing through here carries the same code.
  if (!done) return std::unexpected(Failure{std::string(failure_code::not_built), std::move(done.error())});
  return nlohmann::json(*done);
}

// There is no failure branch here: whatever the module returns becomes the answer itself.
Outcome before_task(Parts& service, const SnapshotParams& p) {
  return nlohmann::json(snapshot::before_task(p.task_id, p.folder, service.env()));
}

Outcome why_not(Parts& service, const SnapshotParams& p) {
  auto why = snapshot::why_not(p.task_id, p.folder, service.env());
  // Null means the module gave no reason. Both arms are made json so that the conditional has one
  // type.
  return nlohmann::json{{"why_not", why ? nlohmann::json(*why) : nlohmann::json(nullptr)}};
}

Outcome plan(Parts& service, const TaskParams& p) { return answer(snapshot::plan(p.task_id, service.env())); }

// Doesn't use `answer`, because the result goes under a "changes" key instead of being the whole
// reply.
Outcome changes(Parts& service, const TaskParams& p) {
  auto changes = snapshot::changes(p.task_id, service.env());
  if (!changes) return std::unexpected(Failure{std::string(failure_code::not_built), std::move(changes.error())});
  return nlohmann::json{{"changes", *changes}};
}

Outcome restore(Parts& service, const RestoreParams& p) {
  // `undo_anyway` goes to the module as sent; this handler doesn't check its paths.
  return answer(snapshot::restore_choosing(p.task_id, p.undo_anyway, service.env()));
}

// The inner pair makes an object: 2048 bytes used gives {"bytes": 2048}.
Outcome space(Parts& service) { return nlohmann::json{{"bytes", snapshot::space_used(service.env())}}; }

Outcome empty(Parts& service) { return nlohmann::json{{"removed", snapshot::empty(service.env())}}; }

}  // namespace

// Stands outside the unnamed namespace because the header declares it for other callers; it has no
// row in the table below.
Outcome task_diff(Parts& service, const TaskDiffParams& p) {
  return answer(snapshot::Store::everyday(service.env()).file_diff(p.task_id, p.path));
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

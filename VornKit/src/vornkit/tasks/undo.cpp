// Undoing a task: what undo can't do, what it would put back, and the
// restore itself, each step ending in the phase the interface shows next.
#include "vornkit/surroundings/surroundings.h"

namespace VornKit {

using VornShared::CoreError;
using VornShared::UndoPlan;

namespace {

// A refusal reaches the person as the service wrote it; anything else means the core wasn't reached.
std::string failureText(const CoreError& error) {
  if (const auto* refused = std::get_if<CoreError::refused>(&error.value)) return refused->message;
  return UndoWords::unreachable();
}

}  // namespace

void TasksModel::undoWhyNot(const VornShared::TaskRecap& recap, std::function<void(std::optional<std::string>)> done) {
  request<VornShared::WhyNot>("snapshot.why_not", {{"task_id", recap.taskId}, {"folder", recap.folder}},
                              [done = std::move(done)](Outcome<VornShared::WhyNot> got) {
                                // None means undo is possible, so a failed request must yield a
                                // text; passing none on would offer an undo nobody confirmed.
                                done(got ? got->whyNot : std::optional(UndoWords::unreachable()));
                              });
}

void TasksModel::undoChanges(const std::string& taskId,
                             std::function<void(Outcome<std::vector<VornShared::FolderChange>>)> done) {
  request<VornShared::FolderChanges>("snapshot.changes", {{"task_id", taskId}},
                                     [done = std::move(done)](Outcome<VornShared::FolderChanges> got) {
                                       // Only the list inside the reply is handed on; an error
                                       // passes through unchanged for the caller to word.
                                       if (!got) return done(std::unexpected(std::move(got.error())));
                                       done(std::move(got->changes));
                                     });
}

void TasksModel::undoPlan(const std::string& taskId, std::function<void(Outcome<UndoPlan>)> done) {
  request<UndoPlan>("snapshot.plan", {{"task_id", taskId}}, std::move(done));
}

void TasksModel::undoPressed(const std::string& taskId, std::function<void(UndoPhase)> done) {
  // Nothing is put back yet: pressing only fetches the plan and picks the next phase. The restore
  // is undoTask's, called once the person has confirmed or chosen.
  undoPlan(taskId, [done = std::move(done)](Outcome<UndoPlan> plan) {
    if (!plan) return done({UndoPhase::failed{failureText(plan.error())}});
    // The plan travels inside the phase because the interface needs its lists to ask about each
    // change; a plain confirmation needs none of it.
    if (plan->needsAChoice()) return done({UndoPhase::othersChanged{std::move(*plan)}});
    done({UndoPhase::confirming{}});
  });
}

void TasksModel::undoTask(const std::string& taskId, const std::vector<std::string>& undoAnyway,
                          const std::vector<std::string>& kept, std::function<void(UndoPhase)> done) {
  // `kept` isn't sent to the service. It is copied into the callback, as the caller's vector may
  // be gone by the time the answer comes, and returned in the phase so that UndoWords::done can
  // name what stayed.
  request<VornShared::Restored>("snapshot.restore", {{"task_id", taskId}, {"undo_anyway", undoAnyway}},
                                [kept, done = std::move(done)](Outcome<VornShared::Restored> got) {
                                  // A failure ends in a phase too, so `done` has no separate error
                                  // path to handle.
                                  if (!got) return done({UndoPhase::failed{failureText(got.error())}});
                                  done({UndoPhase::done{std::move(*got), kept}});
                                });
}

}  // namespace VornKit

// Splitting a goal across agents: the proposal, its start, and acting on
// the runs the service keeps, whose list the model follows in `conductor`.
#include "vornkit/surroundings/surroundings.h"

#include "vornkit/surroundings/after_success.h"

#include <algorithm>

namespace VornKit {

using VornShared::ConductorRun;
using VornShared::Json;

// An empty `kinds` list is still sent as an empty list; the key is left out only when no list was
// given at all.
void TasksModel::splitGoal(const std::string& goal, std::optional<std::vector<std::string>> kinds,
                           std::function<void(Outcome<ConductorDraft>)> done) {
  Params params{{"goal", goal}};
  if (kinds) params["kinds"] = *kinds;
  request<VornShared::ConductorSplit>(
      "conductor.split", std::move(params),
      [weak = weak_from_this(), goal, done = std::move(done)](Outcome<VornShared::ConductorSplit> got) {
        // A failure returns before the model is touched, so the draft of an earlier split stays in
        // place.
        if (!got) return done(std::unexpected(got.error()));
        ConductorDraft draft(*got, goal);
        // The model gets its copy before `done` runs, so the callback already finds the new draft
        // there. With the model gone, `done` still receives the draft.
        if (auto model = weak.lock()) model->conductorDraft = draft;
        done(std::move(draft));
      });
}

void TasksModel::startSplit(const ConductorDraft& draft, bool confirm,
                            std::function<void(Outcome<VornShared::ConductorStarted>)> done) {
  // Starting from an array keeps `parts` a list even for a draft that has none.
  Json parts = Json::array();
  for (const auto& part : draft.parts) parts.push_back(part.params());
  request<VornShared::ConductorStarted>(
      "conductor.start", {{"goal", draft.goal}, {"name", draft.name}, {"parts", parts}, {"confirm", confirm}},
      afterSuccess<VornShared::ConductorStarted>(
          weak_from_this(), &TasksModel::refreshConductor,
          [weak = weak_from_this(), done = std::move(done)](Outcome<VornShared::ConductorStarted> got) {
            auto model = weak.lock();
            // Only a reply with a run id clears the draft, as only then did a run begin. A failed
            // call passes both checks by and leaves the draft as it was, ready for another try.
            if (model && got && got->runId) model->conductorDraft.reset();
            // A successful reply without a run id keeps the draft and puts the service's notes on
            // it. Missing notes become an empty list, so notes from an earlier attempt don't
            // linger.
            if (model && got && !got->runId && model->conductorDraft)
              model->conductorDraft->notes = got->notes.value_or(std::vector<std::string>{});
            done(std::move(got));
          }));
}

// Replaces the whole list with the service's. A failed call keeps the old list, yet `done` runs
// either way, so it means the attempt is over, not that it worked.
void TasksModel::refreshConductor(Done done) {
  request<ConductorList>("conductor.list", Params{}, [weak = weak_from_this(), done](Outcome<ConductorList> got) {
    if (auto model = weak.lock(); model && got) {
      // A run gets its number when its id is first seen, and keeps it. With `lastRunNumber` at 2,
      // a known run stays 1 and a new one becomes 3. Numbering comes before `conductor.set`, so
      // whoever reacts to the new list can already look the numbers up.
      for (const auto& run : got->runs)
        if (!model->runNumbers.contains(run.runId)) model->runNumbers[run.runId] = ++model->lastRunNumber;
      model->conductor.set(std::move(got->runs));
    }
    if (done) done();
  });
}

// The part is named by its `part` value together with the run id. `refreshConductor` is handed
// over as the follow-up, because nothing here edits the local list.
void TasksModel::retryPart(const ConductorRun& run, const ConductorRun::Part& part,
                           std::function<void(Outcome<Ignored>)> done) {
  request<Ignored>("conductor.retry", {{"run_id", run.runId}, {"part", part.part}},
                   afterSuccess(weak_from_this(), &TasksModel::refreshConductor, std::move(done)));
}

void TasksModel::startPartAnyway(const ConductorRun& run, const ConductorRun::Part& part,
                                 std::function<void(Outcome<Ignored>)> done) {
  request<Ignored>("conductor.start_anyway", {{"run_id", run.runId}, {"part", part.part}},
                   afterSuccess(weak_from_this(), &TasksModel::refreshConductor, std::move(done)));
}

// Acts on the run as a whole, so no part is named.
void TasksModel::bringTogether(const ConductorRun& run, std::function<void(Outcome<Ignored>)> done) {
  request<Ignored>("conductor.together", {{"run_id", run.runId}},
                   afterSuccess(weak_from_this(), &TasksModel::refreshConductor, std::move(done)));
}

// Only reads: the answer goes straight to `done`, and neither `conductor` nor the draft changes.
void TasksModel::conductorChanges(const ConductorRun& run,
                                  std::function<void(Outcome<VornShared::ConductorChanges>)> done) {
  request<VornShared::ConductorChanges>("conductor.changes", {{"run_id", run.runId}}, std::move(done));
}

void TasksModel::conductorDiff(const ConductorRun& run, const std::string& root, const std::string& path,
                               std::function<void(Outcome<VornShared::TaskFileDiff>)> done) {
  request<VornShared::TaskFileDiff>("conductor.diff", {{"run_id", run.runId}, {"root", root}, {"path", path}},
                                    std::move(done));
}

// The run leaves the local list without waiting for the service, and the reply is ignored. If the
// service still lists the run, the next `refreshConductor` brings it back, under its old number
// since `runNumbers` is not touched here.
void TasksModel::dismissRun(const ConductorRun& run) {
  auto runs = conductor.get();
  std::erase_if(runs, [&](const ConductorRun& each) { return each.runId == run.runId; });
  conductor.set(std::move(runs));
  request<Ignored>("conductor.dismiss", {{"run_id", run.runId}}, [](Outcome<Ignored>) {});
}

// None until `refreshConductor` has seen the id.
std::optional<std::int64_t> TasksModel::runNumber(const std::string& runId) const {
  auto found = runNumbers.find(runId);
  if (found == runNumbers.end()) return std::nullopt;
  return found->second;
}

// None both for an entry without a conductor mark and for one whose run is no longer in the
// current list, for example after `dismissRun`.
std::optional<ConductorRun> TasksModel::run(const VornShared::Entry& entry) const {
  if (!entry.conductor) return std::nullopt;
  for (const auto& each : conductor.get())
    if (each.runId == entry.conductor->run) return each;
  return std::nullopt;
}

// Gathers the ids over all listed runs; a part that has no task yet adds nothing.
std::set<std::string> TasksModel::partTasks() const {
  std::set<std::string> out;
  for (const auto& run : conductor.get())
    for (const auto& part : run.parts)
      if (part.taskId) out.insert(*part.taskId);
  return out;
}

void TasksModel::watchConductor(Done done) {
  const auto& list = surroundings().inbox.get();
  bool marked = list && std::any_of(list->entries.begin(), list->entries.end(),
                                    [](const VornShared::Entry& entry) { return entry.conductor.has_value(); });
  // The count rises before it is tested, so polls 1, 11 and 21 ask the service even when no run is
  // known and no inbox entry is marked. A known run or a marked entry makes every poll ask.
  conductorPolls.set(conductorPolls.get() + 1);
  // Runs the app didn't start show up within ten polls.
  if (!conductor.get().empty() || marked || conductorPolls.get() % 10 == 1) return refreshConductor(std::move(done));
  // Reached when no refresh was needed; otherwise `refreshConductor` has taken `done` over. Either
  // way the caller hears that the poll ended.
  if (done) done();
}

}  // namespace VornKit

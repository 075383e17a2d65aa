/*
 * Finds a task through a replaceable lookup, gathers the words and changes its commit is told
 * with, then makes the commit and notes it with the task. task_told comes first, and its result is
 * what commit_confirmed works from. The lookup is the one piece of state here; it is copied out
 * under its lock, so neither the lock nor a replacement made meanwhile affects a call already
 * running.
 */
#include "commit_call/commit_call.h"

#include <mutex>

#include "git/git.h"
#include "snapshot/snapshot.h"

namespace commit_call {
namespace {

// Allocated once and never freed, so threads still running while the program exits find a live
// mutex.
std::mutex& lookup_lock() {
  static auto* lock = new std::mutex;
  return *lock;
}

std::optional<TaskRecord> task_record(const std::string& task_id) {
  auto record = task::find(task_id);
  if (!record) return std::nullopt;
  TaskRecord out{.id = record->id, .folder = record->folder, .request = record->prompt};
  if (record->finished) {
    out.finished = record->finished->line;
    out.finished_changes = record->finished->changes;
  }
  return out;
}

// Files, never folders or ".git": the snapshot's changes file by file when
// the task can be undone, else what its listing saw change.
std::optional<std::vector<task::Change>> task_changes(const std::string& task_id) {
  auto record = task::find(task_id);
  if (!record) return std::nullopt;
  // The choice is final: when the snapshot can't be listed the answer is none, without turning to
  // the listing.
  return record->undo ? snapshot_changes(task_id) : task::changes_now(*record);
}

// Hands out the shared object itself, so lookup_lock must be held for as long as the reference is
// used.
TaskLookup& current_lookup() {
  static auto* lookup = new TaskLookup(task_records());
  return *lookup;
}

TaskLookup lookup() {
  std::lock_guard hold(lookup_lock());
  return current_lookup();
}

}  // namespace

Failure failure(const commit::Refusal& refusal) { return Failure{refusal.code, refusal.message}; }

commit::pull::GhState gh_in(const std::string& folder, const env::Env& env) {
  return commit::pull::gh_state(commit::run::find("gh", env), folder, env);
}

Outcome done_json(std::expected<commit::pull::Done, commit::Refusal> done) {
  if (!done) return std::unexpected(failure(done.error()));
  return nlohmann::json(*done);
}

TaskLookup task_records() { return {task_record, task_changes}; }

void use_task_lookup(TaskLookup replacement) {
  std::lock_guard hold(lookup_lock());
  current_lookup() = std::move(replacement);
}

std::optional<std::vector<task::Change>> snapshot_changes(const std::string& task_id, const env::Env& env) {
  auto list = snapshot::Store::everyday(env).changed_files(task_id);
  if (!list) return std::nullopt;
  return task::from_snapshot(*list);
}

std::expected<TaskTold, Failure> task_told(const std::string& task_id, std::string_view lang) {
  auto found = lookup();
  auto record = found.record(task_id);
  if (!record)
    return std::unexpected(
        Failure{std::string(failure_code::no_task),
                fmt::format("Vorn has no task {}. It may have been cleared, or Vorn restarted.", task_id)});
  if (!record->finished)
    return std::unexpected(
        Failure{std::string(failure_code::not_done), "This task isn't finished yet. Commit once it's done."});
  TaskTold out{.task = *record, .changes = found.changes_now(task_id)};
  out.told = {.request = record->request, .said = *record->finished, .lang = std::string(lang)};
  // The changes recorded at the finish stand in only when the present ones can't be told. A
  // present but empty list counts as told and names no files.
  for (const auto& change : out.changes.value_or(record->finished_changes))
    out.told.files.emplace_back(change.path, change.how);
  return out;
}

Outcome commit_confirmed(const TaskTold& found, const commit::Confirmed& confirmed, const env::Env& env) {
  auto made = commit::commit(found.task.folder, found.changes, confirmed, env);
  if (!made) return std::unexpected(failure(made.error()));
  // The commit already exists by now, so finding no project here isn't a failure; `github` just
  // isn't set.
  if (auto project = commit::Project::of(found.task.folder, env))
    made->github = commit::pull::github_remote(*project, made->branch).has_value();
  commit::note_committed(found.task.id, *made, confirmed.paths);
  return nlohmann::json(*made);
}

}  // namespace commit_call

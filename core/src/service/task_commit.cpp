#include "service/task_commit.h"

#include <fmt/format.h>

#include <filesystem>
#include <mutex>

#include "git/git.h"
#include "parts/parts.h"
#include "service/git_requests.h"
#include "snapshot/snapshot.h"

namespace service {

using commit_call::done_json;
using commit_call::failure;
using commit_call::gh_in;

namespace {

namespace fs = std::filesystem;

std::mutex& lookup_lock() {
  static auto* lock = new std::mutex;
  return *lock;
}

std::optional<commit_call::TaskRecord> task_record(const std::string& task_id) {
  auto record = task::find(task_id);
  if (!record) return std::nullopt;
  commit_call::TaskRecord out{.id = record->id, .folder = record->folder, .request = record->prompt};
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
  return record->undo ? commit_call::snapshot_changes(task_id) : task::changes_now(*record);
}

commit_call::TaskLookup& current_lookup() {
  static auto* lookup = new commit_call::TaskLookup(commit_call::task_records());
  return *lookup;
}

commit_call::TaskLookup lookup() {
  std::lock_guard hold(lookup_lock());
  return current_lookup();
}

// The branch of the task's recorded commit, else none (the current one).
std::optional<std::string> task_branch(const std::string& task_id) {
  auto committed = commit::mark(task_id).committed;
  return committed ? committed->branch : std::nullopt;
}

Outcome commit_preview(Parts& service, const TaskOnly& p) {
  auto found = commit_call::task_told(p.task_id, p.lang);
  if (!found) return std::unexpected(found.error());
  return nlohmann::json(commit::preview(found->task.folder, found->changes, commit::before_of(found->task.id),
                                        found->told, service.env()));
}

Outcome task_commit(Parts& service, const CommitParams& p) {
  auto found = commit_call::task_told(p.task_id, "");
  if (!found) return std::unexpected(found.error());
  return commit_call::commit_confirmed(*found, p.confirmed, service.env());
}

Outcome task_pr_preview(Parts& service, const TaskOnly& p) {
  auto found = commit_call::task_told(p.task_id, p.lang);
  if (!found) return std::unexpected(found.error());
  const auto& folder = found->task.folder;
  const auto& env = service.env();
  return nlohmann::json(commit::pull::preview(folder, task_branch(found->task.id),
                                              commit::words::subject(found->task.request).text,
                                              commit::words::pull_body(found->told), gh_in(folder, env), env));
}

Outcome task_pr(Parts& service, const TaskPull& p) {
  auto browser = commit_call::way(p.way);
  if (!browser) return std::unexpected(browser.error());
  auto found = commit_call::task_told(p.task_id, "");
  if (!found) return std::unexpected(found.error());
  const auto& folder = found->task.folder;
  const auto& env = service.env();
  auto done =
      commit::pull::open(folder, task_branch(found->task.id), p.title, p.body, *browser, gh_in(folder, env), env);
  if (done && !done->browser) commit::note_pull(found->task.id, commit::Opened{done->url, done->number});
  return done_json(std::move(done));
}

}  // namespace

json::Result<CommitParams> json_decode(const nlohmann::json& value, const CommitParams*) {
  if (!value.is_object()) return std::unexpected(json::invalid_type(value, "struct CommitParams"));
  auto id = value.find("task_id");
  if (id == value.end()) return std::unexpected("missing field `task_id`");
  auto task_id = json::decode<std::string>(*id);
  if (!task_id) return std::unexpected(task_id.error());
  auto confirmed = json::decode<commit::Confirmed>(value);
  if (!confirmed) return std::unexpected(confirmed.error());
  return CommitParams{std::move(*task_id), std::move(*confirmed)};
}

namespace commit_call {

TaskLookup task_records() { return {task_record, task_changes}; }

void use_task_lookup(TaskLookup replacement) {
  std::lock_guard hold(lookup_lock());
  current_lookup() = std::move(replacement);
}

std::optional<std::vector<task::Change>> snapshot_changes(const std::string& task_id, const env::Env& env) {
  auto store = snapshot::Store::everyday(env);
  auto undo = store.undoable(task_id);
  if (!undo) return std::nullopt;
  auto list = snapshot::tree::changes(undo->task_dir / "files", undo->record.real_folder);
  if (!list) return std::nullopt;
  std::vector<task::Change> out;
  for (const auto& change : *list) {
    if (change.path == ".git" || change.path.starts_with(".git/")) continue;
    std::error_code ec;
    auto now = fs::symlink_status(fs::path(undo->record.real_folder) / change.path, ec);
    auto then = fs::symlink_status(undo->task_dir / "files" / change.path, ec);
    if (fs::is_directory(now) || fs::is_directory(then)) continue;
    static constexpr const char* kHow[] = {"added", "edited", "deleted"};
    out.push_back({change.path, kHow[static_cast<int>(change.change)]});
  }
  return out;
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
  for (const auto& change : out.changes.value_or(record->finished_changes))
    out.told.files.emplace_back(change.path, change.how);
  return out;
}

Outcome commit_confirmed(const TaskTold& found, const commit::Confirmed& confirmed, const env::Env& env) {
  auto made = commit::commit(found.task.folder, found.changes, confirmed, env);
  if (!made) return std::unexpected(failure(made.error()));
  if (auto project = commit::Project::of(found.task.folder, env))
    made->github = commit::pull::github_remote(*project, made->branch).has_value();
  commit::note_committed(found.task.id, *made);
  return nlohmann::json(*made);
}

}  // namespace commit_call

std::span<const Method> task_commit_methods() {
  static const Method rows[] = {
      {"task.commit_preview", decoded<TaskOnly, commit_preview>},
      {"task.commit", decoded<CommitParams, task_commit>},
      {"task.pr_preview", decoded<TaskOnly, task_pr_preview>},
      {"task.pr", decoded<TaskPull, task_pr>},
  };
  return rows;
}

}  // namespace service

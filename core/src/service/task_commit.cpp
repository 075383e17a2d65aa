/*
 * Previews and makes the commit and the pull request of one task. The four handlers get the task
 * from commit_call::task_told and return its failure before any git work starts. They are tied
 * together by the commit mark kept under the task's id: the pull request steps take the branch and
 * the files from it, so they build on an earlier commit when there is one and else use the current
 * branch and the full file list.
 */
#include "service/task_commit.h"

#include <fmt/format.h>

#include <algorithm>

#include "commit_call/commit_call.h"
#include "git/git.h"
#include "parts/parts.h"
#include "service/git_requests.h"

namespace service {

using commit_call::done_json;
using commit_call::failure;
using commit_call::gh_in;

namespace {

// The branch of the task's recorded commit, else none (the current one).
std::optional<std::string> task_branch(const commit::Mark& mark) {
  return mark.committed ? mark.committed->branch : std::nullopt;
}

// A pull request lists the files the task's commits took, once it made any.
commit::words::Told committed_told(commit::words::Told told, const commit::Mark& mark) {
  // Files are only taken out, never added: told files a, b, c with committed paths a and c leave a
  // and c. With no committed paths the list stays whole, since filtering would empty it.
  const auto& paths = mark.committed_paths;
  if (!paths.empty())
    std::erase_if(told.files,
                  [&](const auto& file) { return std::find(paths.begin(), paths.end(), file.first) == paths.end(); });
  return told;
}

Outcome commit_preview(Parts& service, const TaskOnly& p) {
  auto found = commit_call::task_told(p.task_id, p.lang);
  if (!found) return std::unexpected(found.error());
  return nlohmann::json(commit::preview(found->task.folder, found->changes, commit::before_of(found->task.id),
                                        found->told, service.env()));
}

Outcome task_commit(Parts& service, const CommitParams& p) {
  // The params have no language word, so an empty one is passed.
  auto found = commit_call::task_told(p.task_id, "");
  if (!found) return std::unexpected(found.error());
  return commit_call::commit_confirmed(*found, p.confirmed, service.env());
}

Outcome task_pr_preview(Parts& service, const TaskOnly& p) {
  auto found = commit_call::task_told(p.task_id, p.lang);
  if (!found) return std::unexpected(found.error());
  const auto& folder = found->task.folder;
  const auto& env = service.env();
  // The mark is read once, so the branch and the file list come from the same record.
  const auto mark = commit::mark(found->task.id);
  return nlohmann::json(
      commit::pull::preview(folder, task_branch(mark), commit::words::subject(found->task.request).text,
                            commit::words::pull_body(committed_told(found->told, mark)), gh_in(folder, env), env));
}

Outcome task_pr(Parts& service, const TaskPull& p) {
  // The way is checked first, so a wrong word is refused before the task is even looked up.
  auto browser = pull_way(p.way);
  if (!browser) return std::unexpected(browser.error());
  auto found = commit_call::task_told(p.task_id, "");
  if (!found) return std::unexpected(found.error());
  const auto& folder = found->task.folder;
  const auto& env = service.env();
  auto done = commit::pull::open(folder, task_branch(commit::mark(found->task.id)), p.title, p.body, *browser,
                                 gh_in(folder, env), env);
  // Only a pull request that didn't go through the browser is noted with the task, by its address
  // and number. This must come before the return, which moves `done` away.
  if (done && !done->browser) commit::note_pull(found->task.id, commit::Opened{done->url, done->number});
  return done_json(std::move(done));
}

}  // namespace

// The same object is read twice: once for `task_id`, then whole as the confirmed commit, whose
// members lie beside the id and not nested under a key. The first error is returned, so a missing
// id hides faults in the rest. The pointer parameter is unused and only selects the overload.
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

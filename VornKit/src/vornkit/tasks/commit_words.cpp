/*
 * Works out what can be offered after a finished task, keeps a commit draft in step with its
 * ticked files, and words the sentences shown around both. A draft starts from the service's
 * preview and keeps it whole, so that a tick can rebuild the body from the full file list.
 * `canCommit` tells whether the draft may go, and `params` turns it into the request. The offer
 * rests on the task's own git facts or, for a task on the cloud machine, on the last cloud status.
 */
#include "vornkit/tasks/commit_words.h"

#include "vornkit/cloud_kit/cloud_ids.h"
#include "vornshared/words/localized.h"

#include <algorithm>
#include <filesystem>

namespace VornKit {

using VornShared::L;

namespace {

std::string trimmed(const std::string& text, std::string_view blank) {
  auto first = text.find_first_not_of(blank);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(blank) - first + 1);
}

constexpr std::string_view kSpaces = " \t";
constexpr std::string_view kSpacesAndBreaks = " \t\n\r";

// Compares the paths as text, after "." and ".." are folded. With home "/Users/a",
// "/Users/a/x/../p" gives "p" and passes, "/Users/a/../b" gives "../b" and is refused, and home
// itself gives "." and is refused too.
bool insideHome(const std::string& folder, const std::string& home) {
  // With "/" as home, every absolute folder below it would count as the person's own.
  if (home.empty() || home == "/") return false;
  auto normal = std::filesystem::path(folder).lexically_normal();
  auto inside = normal.lexically_relative(std::filesystem::path(home).lexically_normal());
  return normal.is_absolute() && !inside.empty() && inside != "." && *inside.begin() != "..";
}

// Each missing fact ends in `{}`, which is `none`, the variant's first alternative. A pull needs a
// transfer with a branch in its result and a listed project that has an origin folder.
CommitOffer cloudOffer(const VornShared::TaskRecap& recap, const std::optional<CloudStatus>& cloud,
                       const std::string& home) {
  auto name = cloudProject(recap);
  if (!name || !cloud) return {};
  const CloudTransfer* transfer = nullptr;
  // The loop runs on after a match, so of several transfers for one project the last in the list
  // counts.
  for (const auto& each : cloud->transfers)
    if (each.project == *name) transfer = &each;
  if (!transfer || !transfer->result || !transfer->result->branch) return {};
  auto project = std::find_if(cloud->projects.begin(), cloud->projects.end(),
                              [&](const CloudProject& p) { return p.name == *name; });
  if (project == cloud->projects.end() || !project->origin) return {};
  std::string folder = project->origin->path;
  // With home "/Users/a", "~/work/app" becomes "/Users/a/work/app". A form such as "~b/app" stays
  // as it is and then fails `insideHome`, being no absolute path.
  if (folder == "~" || folder.starts_with("~/")) folder = home + folder.substr(1);
  // The cloud machine's report names both: only a branch the system made,
  // in a folder of the person's own, goes on to git.
  const std::string& branch = *transfer->result->branch;
  if (!branch.starts_with("vorn/cloud-") || !insideHome(folder, home)) return {};
  return {CommitOffer::pullBranch{folder, branch}};
}

// Whether `line` is the service's line for `path` in a body's list of
// files: "- ", the path, " (", the change word and ")".
bool names(std::string_view line, const std::string& path) {
  // The 5 counts "- ", " (" and ")", so the change word needs at least one character; tested
  // first, it also keeps the later `substr` calls in range. The " (" right after the path stops
  // "a.c" from claiming the line "- a.cpp (new)".
  return line.size() > path.size() + 5 && line.starts_with("- ") && line.substr(2).starts_with(path) &&
         line.substr(2 + path.size()).starts_with(" (") && line.ends_with(")");
}

// `body` without the lines of the preview's files that aren't chosen; the
// list is the body's last paragraph, dropped whole once it lists none.
std::string listedFiles(const std::string& body, const VornShared::CommitPreview& preview,
                        const std::set<std::string>& chosen) {
  // A body with no blank line has no head and is treated as a list throughout. Lines that name no
  // file of the preview are kept.
  auto cut = body.rfind("\n\n");
  std::string head = cut == std::string::npos ? "" : body.substr(0, cut);
  std::string_view list = cut == std::string::npos ? std::string_view(body) : std::string_view(body).substr(cut + 2);
  std::string kept;
  // `<=` lets the loop take an empty last line, so a trailing line break survives. For "a\nb" `at`
  // goes 0, 2, 4 and stops past the size of 3.
  for (std::size_t at = 0; at <= list.size();) {
    auto end = std::min(list.find('\n', at), list.size());
    auto line = list.substr(at, end - at);
    at = end + 1;
    bool dropped = std::any_of(preview.files.begin(), preview.files.end(), [&](const VornShared::CommitFile& f) {
      return !chosen.contains(f.path) && names(line, f.path);
    });
    if (!dropped) kept += (kept.empty() ? "" : "\n") + std::string(line);
  }
  if (kept.empty()) return head;
  return head.empty() ? kept : head + "\n\n" + kept;
}

}  // namespace

CommitDraft CommitDraft::init(const VornShared::CommitPreview& preview) {
  CommitDraft draft{preview, preview.subject, preview.body, {}, preview.onNewBranch, preview.newBranch.value_or("")};
  for (const auto& file : preview.files)
    if (file.ticked) draft.ticked.insert(file.path);
  // The ticks must be filled in first, since a file missing from them loses its line.
  draft.body = listedFiles(preview.body, preview, draft.ticked);
  return draft;
}

void CommitDraft::write(const std::optional<std::string>& newSubject, const std::optional<std::string>& newBody) {
  if (newSubject) subject = *newSubject;
  if (newBody) body = *newBody;
}

void CommitDraft::toggle(const std::string& path) {
  auto file = std::find_if(preview.files.begin(), preview.files.end(),
                           [&](const VornShared::CommitFile& f) { return f.path == path && f.state != "ignored"; });
  if (file == preview.files.end()) return;
  // This must be asked before the tick changes: the body counts as untouched while it equals what
  // the old ticks produce.
  const bool proposed = body == listedFiles(preview.body, preview, ticked);
  if (!ticked.erase(path)) ticked.insert(path);
  // Starting from the preview's body brings back the line of a file ticked again. A body the
  // person edited is filtered as it stands, so a line it lost does not return.
  body = listedFiles(proposed ? preview.body : body, preview, ticked);
}

// A blank new-branch name is accepted only when the commit stays on a branch that exists; on a
// detached HEAD a name is required.
bool CommitDraft::canCommit() const {
  return preview.state == "ready" && !trimmed(subject, kSpacesAndBreaks).empty() && !ticked.empty() &&
         ((!onNewBranch && preview.branch) || !trimmed(newBranch, kSpaces).empty());
}

// Walking the preview's files sends the paths in its order and leaves out a ticked path it doesn't
// list. Nothing here tests `canCommit`; that is for the caller.
VornShared::CoreClient::Params CommitDraft::params(const std::string& task) const {
  auto paths = VornShared::Json::array();
  for (const auto& file : preview.files)
    if (ticked.contains(file.path)) paths.push_back(file.path);
  VornShared::CoreClient::Params out{{"task_id", task}, {"paths", paths}, {"subject", subject}, {"body", body}};
  if (onNewBranch || mustBranch()) out["new_branch"] = trimmed(newBranch, kSpaces);
  return out;
}

std::optional<std::string> cloudProject(const VornShared::TaskRecap& recap) { return CloudIDs::cloudProject(recap); }

// The order of the tests decides the offer. A cloud task never reaches the git facts, and an
// existing pull request wins over a commit, so a task that has both is offered the view of it and
// not a second one.
CommitOffer CommitOffer::of(const VornShared::TaskRecap& recap, const std::optional<CloudStatus>& cloud,
                            const std::string& home) {
  if (recap.state != VornShared::TaskRecap::State::done || recap.failed) return {};
  if (CloudIDs::inCloud(recap)) return cloudOffer(recap, cloud, home);
  if (!recap.git) return {};
  if (recap.git->pullRequest) return {viewPull{recap.git->pullRequest->url}};
  // A task that changed nothing has nothing to commit.
  if (!recap.git->commit) return recap.changed > 0 ? CommitOffer{commit{}} : CommitOffer{};
  if (recap.git->commit->github) return {pullRequest{}};
  return {};
}

namespace CommitWords {

std::string branch(const CommitDraft& draft) {
  if (draft.onNewBranch || draft.mustBranch()) return L("On a new branch:");
  // The branch can be read here because `mustBranch` has already caught the case where there is
  // none.
  return L("On %@", {*draft.preview.branch});
}

std::optional<std::string> state(const VornShared::CommitFile& file) {
  if (file.state == "yours_too")
    return L("Also had your own changes from before this task. Tick it to commit those too.");
  if (file.state == "ignored") return L("Git ignores this file, so it isn't committed.");
  return std::nullopt;
}

std::optional<std::string> already(std::int64_t n) {
  if (n == 0) return std::nullopt;
  if (n == 1) return L("1 of this task's files has nothing left to commit.");
  return L("%lld of this task's files have nothing left to commit.", {n});
}

std::string committed(const VornShared::CommitDone& done) {
  if (done.branch) return L("Committed %@ to %@.", {done.short_, *done.branch});
  return L("Committed %@.", {done.short_});
}

// Without a ready gh the sentence leaves out the repository and promises only the push and a page
// to finish on. `push` tests the same state, so the button agrees with this sentence.
std::string pushes(const VornShared::PullPreview& preview) {
  std::string target = preview.base ? *preview.base : L("its default branch");
  if (preview.gh == "ready")
    return L("Pushes %@ to %@, then opens a pull request into %@ on %@.",
             {preview.branch, preview.remote, target, preview.repo});
  return L("Pushes %@ to %@, then opens GitHub so you can open the pull request into %@ there.",
           {preview.branch, preview.remote, target});
}

std::string push(const VornShared::PullPreview& preview) {
  return preview.gh == "ready" ? L("Push and open") : L("Push and open GitHub");
}

std::string opened(const VornShared::PullDone& done) {
  // The browser case comes first, because there the pull request is still to be finished and must
  // not be reported as opened.
  if (done.browser) return L("Pushed. GitHub is open to finish the pull request.");
  if (!done.number) return L("Pull request opened.");
  return L("Pull request #%lld opened.", {*done.number});
}

std::string commits(const VornShared::PullPreview& preview) {
  // The total is the listed commits plus the count in `more`: 3 listed and 9 more give "12
  // commits". The cast keeps the sum signed.
  auto n = preview.more + static_cast<std::int64_t>(preview.commits.size());
  if (n == 1) return L("1 commit");
  return L("%lld commits", {n});
}

}  // namespace CommitWords
}  // namespace VornKit

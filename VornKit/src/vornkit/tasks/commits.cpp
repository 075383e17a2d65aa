// Committing a finished task's changes and opening a pull request. The
// commit and pull-request calls can take minutes (hooks, pushes, gh), so
// each goes on a client of its own with a long time limit, apart from the
// client the polling uses.
#include "vornkit/surroundings/surroundings.h"

#include "vornkit/core_link/core_locator.h"
#include "vornshared/words/app_language.h"

namespace VornKit {

using VornShared::CommitDone;
using VornShared::CommitPreview;
using VornShared::PullDone;
using VornShared::PullPreview;

namespace {

// Each limit goes to the `request` overload that makes a client of its own. `commitPreview` passes
// none and so uses the shared client.
constexpr double kCommitTimeout = 320;
constexpr double kPullPreviewTimeout = 90;
constexpr double kOpenPullTimeout = 260;

std::string way(bool browser) { return browser ? "browser" : "gh"; }

// The reply goes back after the task list was read again, so the task's facts show it.
template <class T>
std::function<void(Surroundings::Outcome<T>)> refreshingFirst(TasksModel& model,
                                                              std::function<void(Surroundings::Outcome<T>)> done) {
  // The weak handle keeps a call that may run for minutes from holding the model alive.
  return [weak = model.weak_from_this(), done = std::move(done)](Surroundings::Outcome<T> got) {
    auto model = weak.lock();
    // A failure, or a model that is gone, skips the refresh but still reaches `done`, so the
    // caller gets its answer either way.
    if (!got || !model) return done(std::move(got));
    model->refreshTasks([done, got = std::move(got)] { done(got); });
  };
}

}  // namespace

// The offer is only as fresh as the cloud status last read; nothing is fetched here.
CommitOffer TasksModel::commitOffer(const VornShared::TaskRecap& recap) const {
  return CommitOffer::of(recap, surroundings().cloud.get(), CoreLocator::homeFolder(VornShared::processEnvironment()));
}

void TasksModel::commitPreview(const std::string& taskId, std::function<void(Outcome<CommitPreview>)> done) {
  request<CommitPreview>("task.commit_preview", {{"task_id", taskId}, {"lang", VornShared::AppLanguage::showing()}},
                         std::move(done));
}

// On success the steps run in this order: the reply arrives, the tasks are refreshed, the draft is
// erased, and `done` is called. After a failure the draft stays, so the person's words are there
// for another try.
void TasksModel::commit(const CommitDraft& draft, const std::string& taskId,
                        std::function<void(Outcome<CommitDone>)> done) {
  auto made = [weak = weak_from_this(), taskId, done = std::move(done)](Outcome<CommitDone> got) {
    if (auto model = weak.lock(); model && got) model->commitDrafts.erase(taskId);
    done(std::move(got));
  };
  // The params are built from the draft now, before the call goes out, so erasing the stored draft
  // later can't affect them.
  request<CommitDone>("task.commit", draft.params(taskId), kCommitTimeout,
                      refreshingFirst<CommitDone>(*this, std::move(made)));
}

void TasksModel::pullPreview(const std::string& taskId, std::function<void(Outcome<PullPreview>)> done) {
  request<PullPreview>("task.pr_preview", {{"task_id", taskId}, {"lang", VornShared::AppLanguage::showing()}},
                       kPullPreviewTimeout, std::move(done));
}

// The form for a branch with no task behind it, addressed by the folder and branch that a
// `pullBranch` offer carries.
void TasksModel::pullPreview(const std::string& folder, const std::string& branch,
                             std::function<void(Outcome<PullPreview>)> done) {
  request<PullPreview>("git.pr_preview", {{"folder", folder}, {"branch", branch}}, kPullPreviewTimeout,
                       std::move(done));
}

// Goes through `refreshingFirst`, so when `done` hears of success the refresh has already
// completed.
void TasksModel::openPull(const std::string& taskId, const std::string& title, const std::string& body, bool browser,
                          std::function<void(Outcome<PullDone>)> done) {
  request<PullDone>("task.pr", {{"task_id", taskId}, {"title", title}, {"body", body}, {"way", way(browser)}},
                    kOpenPullTimeout, refreshingFirst<PullDone>(*this, std::move(done)));
}

// This form names no task, so its reply goes straight to `done` without a refresh of the task
// list.
void TasksModel::openPull(const std::string& folder, const std::string& branch, const std::string& title,
                          const std::string& body, bool browser, std::function<void(Outcome<PullDone>)> done) {
  request<PullDone>("git.pr",
                    {{"folder", folder}, {"branch", branch}, {"title", title}, {"body", body}, {"way", way(browser)}},
                    kOpenPullTimeout, std::move(done));
}

}  // namespace VornKit

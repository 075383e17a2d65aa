// The comments the person leaves on a task's diff lines, kept per task until
// they are sent to the task's agent, taken off, or their file changes.
#include "vornkit/surroundings/surroundings.h"

#include "vornkit/helpers/plain_text.h"

#include <algorithm>

namespace VornKit {

using VornShared::Json;

namespace {

// Stores the task's list, or removes its entry when the list is empty.
void store(TasksModel& model, const std::string& task, std::vector<ReviewComment> list) {
  // Works on a copy and sets it once, so the change arrives as a single new value. As an empty
  // list is never stored here, `reviewRead` can take a missing entry to mean there is nothing to
  // check.
  auto all = model.reviews.get();
  if (list.empty())
    all.erase(task);
  else
    all[task] = std::move(list);
  model.reviews.set(std::move(all));
}

}  // namespace

// Returns a copy, which callers edit and hand back to `store`; changing it alone has no effect on
// the model.
std::vector<ReviewComment> TasksModel::comments(const std::string& task) const {
  auto found = reviews.get().find(task);
  return found == reviews.get().end() ? std::vector<ReviewComment>{} : found->second;
}

void TasksModel::comment(const std::string& words, const ReviewSpot& on, const std::string& version,
                         const std::string& task) {
  // Trimming comes before the cut, so leading blanks don't use up the 500 characters. Words that
  // are all blank take the comment off instead of saving an empty one.
  auto kept = PlainText::prefix(PlainText::trimmed(words), ReviewWords::most);
  if (kept.empty()) return uncomment(on, task);
  auto list = comments(task);
  std::erase_if(list, [&](const ReviewComment& c) { return c.spot.path == on.path && c.version != version; });
  // What is left for this file has the same version, so a match on the spot needs only new words.
  // This keeps one comment per spot.
  auto same = std::find_if(list.begin(), list.end(), [&](const ReviewComment& c) { return c.spot == on; });
  if (same != list.end())
    same->words = std::move(kept);
  else
    list.push_back({on, version, std::move(kept)});
  store(*this, task, std::move(list));
  // Closes the editor only if it is open on this very spot; one opened on another line or task
  // stays.
  if (reviewEditing.get() == ReviewEditing{task, on}) reviewEditing.set(std::nullopt);
}

void TasksModel::uncomment(const ReviewSpot& spot, const std::string& task) {
  auto list = comments(task);
  std::erase_if(list, [&](const ReviewComment& c) { return c.spot == spot; });
  store(*this, task, std::move(list));
  if (reviewEditing.get() == ReviewEditing{task, spot}) reviewEditing.set(std::nullopt);
}

void TasksModel::clearReview(const std::string& task) {
  auto all = reviews.get();
  all.erase(task);
  reviews.set(std::move(all));
  // Here any editor of the task closes, whatever its spot, since the whole review is gone.
  if (reviewEditing.get() && reviewEditing.get()->task == task) reviewEditing.set(std::nullopt);
}

// Checks the stored comments against a freshly read diff and returns how many were dropped. With
// two comments on the file against "a" and one on another file, a diff of version "b" returns 2
// and keeps the third.
std::int64_t TasksModel::reviewRead(const VornShared::TaskFileDiff& diff, const std::string& task) {
  if (!reviews.get().contains(task)) return 0;
  auto list = comments(task);
  auto before = list.size();
  // A diff without a version, or in a state other than "lines", can't confirm any comment, so all
  // of this file's comments are dropped.
  bool current = diff.version && diff.state == "lines";
  std::erase_if(list, [&](const ReviewComment& c) {
    return c.spot.path == diff.path && !(current && c.version == *diff.version);
  });
  auto dropped = static_cast<std::int64_t>(before - list.size());
  store(*this, task, std::move(list));
  const auto& editing = reviewEditing.get();
  if (dropped > 0 && editing && editing->task == task && editing->spot.path == diff.path)
    reviewEditing.set(std::nullopt);
  return dropped;
}

// Tells the caller whether an editor was open to be closed.
bool TasksModel::stopCommenting() {
  if (!reviewEditing.get()) return false;
  reviewEditing.set(std::nullopt);
  return true;
}

void TasksModel::sendReview(const std::string& task, const std::string& to, bool confirm,
                            std::function<void(ReviewOutcome)> done) {
  auto sent = comments(task);
  // With nothing to send, `done` is called at once and no request goes out.
  if (sent.empty()) return done(ReviewOutcome("empty"));
  Json list = Json::array();
  for (const auto& c : sent)
    list.push_back({{"path", c.spot.path},
                    {"version", c.version},
                    {"line", c.spot.line},
                    {"removed", c.spot.removed},
                    {"text", c.words}});
  request<ReviewOutcome>("task.review", {{"task_id", task}, {"comments", list}, {"confirm", confirm}},
                         [weak = weak_from_this(), task, to, sent, done = std::move(done)](Outcome<ReviewOutcome> got) {
                           auto model = weak.lock();
                           // A failed call leaves the comments stored, so they can be sent again.
                           if (!got) return done(ReviewOutcome("failed", got.error().errorDescription()));
                           if (!model) return done(std::move(*got));
                           if (got->outcome == "sent") {
                             auto list = model->comments(task);
                             // Only comments equal to the captured ones, words included, are
                             // removed. One edited while the request was under way no longer
                             // matches and stays for the next review.
                             std::erase_if(list, [&](const ReviewComment& c) {
                               return std::find(sent.begin(), sent.end(), c) != sent.end();
                             });
                             store(*model, task, std::move(list));
                             model->surroundings().tell(
                                 ReviewWords::sent(got->comments.value_or(static_cast<std::int64_t>(sent.size())), to));
                           } else if (got->outcome == "changed") {
                             auto paths = got->paths.value_or(std::vector<std::string>{});
                             auto list = model->comments(task);
                             // Every comment on a changed file goes, even one added since sending;
                             // without `paths` nothing is removed. Outcomes other than "sent" and
                             // "changed" leave the list alone.
                             std::erase_if(list, [&](const ReviewComment& c) {
                               return std::find(paths.begin(), paths.end(), c.spot.path) != paths.end();
                             });
                             store(*model, task, std::move(list));
                           }
                           done(std::move(*got));
                         });
}

}  // namespace VornKit

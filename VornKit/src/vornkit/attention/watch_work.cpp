// The work reminders' pass after a poll, at most once a minute: ready tasks
// whose changes wait for a commit, then the branches the system made that
// are still only on this Mac, asked about one after the other. What was
// reminded is kept in the preferences' reminder book.
#include "vornkit/surroundings/surroundings.h"

#include "vornkit/core_link/core_locator.h"
#include "vornkit/tasks/ready_words.h"
#include "vornshared/words/words.h"

#include <algorithm>

namespace VornKit {

using VornShared::TaskRecap;

namespace {

// One pass over the due branches: the book it fills and where it stands.
struct BranchPass {
  // Filled with first sights before the first request and with answered branches as replies come
  // in; written back once, at the end of the pass.
  ReminderBook book;
  std::vector<VornBranch> due;
  // Index into `due` of the branch being asked about; it moves on when that branch's reply
  // arrives.
  std::size_t at = 0;
  VornShared::UserDefaults defaults;
  Surroundings::Done done;
};

void askNext(std::weak_ptr<AttentionModel> weak, std::shared_ptr<BranchPass> pass);

}  // namespace

void AttentionModel::watchWork(VornShared::Date now, Done done) {
  auto watch = workWatch.get();
  bool due = watch.due(now);
  // `due` changed a local copy, so it is stored back before anything else runs. The minute then
  // counts from here, whether or not the refresh or the requests below succeed.
  workWatch.set(watch);
  if (!due) {
    if (done) done();
    return;
  }
  // Holds the model weakly, since a refresh may finish after the model is gone; `done` is called
  // in that case too.
  auto rest = [weak = weak_from_this(), now, done] {
    auto model = weak.lock();
    if (!model) {
      if (done) done();
      return;
    }
    model->remindReady(now, model->surroundings().defaults());
    model->checkBranches(now, model->surroundings().defaults(), done);
  };
  bool finishedWithGit =
      std::any_of(tasksModel().tasks.get().begin(), tasksModel().tasks.get().end(),
                  [](const TaskRecap& t) { return t.state == TaskRecap::State::done && t.git.has_value(); });
  // `rest` goes along as the refresh's completion, so the reminders look at the task list as it
  // stands after it.
  if (finishedWithGit) return tasksModel().refreshTasks(rest);
  rest();
}

void AttentionModel::remindReady(VornShared::Date now, VornShared::UserDefaults defaults) {
  auto book = ReminderBook::load(defaults);
  auto level = QuietHours::chosen(defaults).now(now, surroundings().calendar());
  auto due = ReminderPlan::due(tasksModel().tasks.get(), book, now, WorkReminders::on(defaults), level);
  if (due.empty()) return;
  auto sink = notifier.get().lock();
  for (const auto& task : due) {
    if (sink)
      sink->remind(ReadyWords::reminderTitle(ReminderPlan::taskName(task)), VornShared::CoreWords::say(task.line),
                   "ready-" + task.taskId, task.taskId);
    book.tasks.insert(task.taskId);
  }
  // Each pass loads the book anew, so after a failed save the same tasks come due again on the
  // next one.
  if (auto saved = book.save(defaults); !saved)
    surroundings().logOnce("VornKit: the reminder book wasn't saved: " + saved.error());
}

void AttentionModel::checkBranches(VornShared::Date now, VornShared::UserDefaults defaults, Done done) {
  const auto& status = cloudModel().cloud.get();
  auto branches =
      VornBranches::of(tasksModel().conductor.get(), status ? status->transfers : std::vector<CloudTransfer>{},
                       status ? status->projects : std::vector<CloudProject>{},
                       CoreLocator::homeFolder(VornShared::processEnvironment()));
  // Braced initialisers run left to right: the book is loaded before `defaults` is moved from.
  // Putting the moved field ahead of the book in the struct would break this.
  auto pass = std::make_shared<BranchPass>(BranchPass{ReminderBook::load(defaults), {}, 0, std::move(defaults), done});
  // `try_emplace` leaves an earlier first sight alone, so the day's wait isn't restarted by each
  // pass. This comes before `branchesDue`, which passes over branches without a sighting.
  for (const auto& branch : branches) pass->book.branchesSeen.try_emplace(branch.key(), ReminderBook::sighting(now));
  auto level = QuietHours::chosen(pass->defaults).now(now, surroundings().calendar());
  pass->due = ReminderPlan::branchesDue(branches, pass->book, now, WorkReminders::on(pass->defaults), level);
  // Called even when nothing is due, because the end of the chain is what saves the new sightings.
  askNext(weak_from_this(), pass);
}

namespace {

void askNext(std::weak_ptr<AttentionModel> weak, std::shared_ptr<BranchPass> pass) {
  auto model = weak.lock();
  // End of the chain, reached when all due branches were asked about or the model is gone. The
  // book is saved either way, so answers that already came in are kept.
  if (!model || pass->at == pass->due.size()) {
    (void)pass->book.save(pass->defaults);
    if (pass->done) pass->done();
    return;
  }
  const VornBranch& branch = pass->due[pass->at];
  model->request<BranchState>("git.branch_state", {{"folder", branch.folder}, {"branch", branch.branch}},
                              [weak, pass](Surroundings::Outcome<BranchState> state) {
                                auto model = weak.lock();
                                if (!model) return askNext(weak, pass);
                                // The index moves on before the reply is looked at, so a failed
                                // call leads to the next branch and not to the same one again.
                                const VornBranch& asked = pass->due[pass->at++];
                                // A failed call leaves the branch due: it is asked about again on a later pass.
                                if (state) {
                                  auto sink = model->notifier.get().lock();
                                  if (sink && state->exists && !state->pushed && !state->merged)
                                    sink->remind(ReadyWords::branchTitle(asked.branch),
                                                 ReadyWords::branchBody(asked.project), VornBranches::reminderId(asked),
                                                 std::nullopt);
                                  // Any answer settles the branch for good: one that is gone,
                                  // pushed or merged is marked done without a reminder.
                                  pass->book.branchesDone.insert(asked.key());
                                }
                                askNext(weak, pass);
                              });
}

}  // namespace
}  // namespace VornKit

// Following tasks: the task list, read again every second while any task
// works, one task's recap, changes and diffs, and dismissing a task.
#include "vornkit/surroundings/surroundings.h"

#include <algorithm>

namespace VornKit {

using VornShared::TaskRecap;

// A failed call keeps the old list and still runs `done`, which the loop in `watchTasksTurn`
// relies on to go on.
void TasksModel::refreshTasks(Done done) {
  request<VornShared::TaskList>("task.list", Params{},
                                [weak = weak_from_this(), done](Outcome<VornShared::TaskList> got) {
                                  // Observers hear only of a list that changed.
                                  if (auto model = weak.lock(); model && got) model->tasks.set(std::move(got->tasks));
                                  if (done) done();
                                });
}

void TasksModel::watchTasks() {
  // A stored timer means the loop is already running, so repeated calls don't start a second one.
  if (taskWatcher.get()) return;
  watchTasksTurn(weak_from_this());
}

// One turn waits a second, refreshes, then decides whether to go on. The next timer is set only
// after the reply, so a slow answer delays the loop instead of piling up requests. Only weak
// pointers are held, so the loop ends once the model is gone.
void TasksModel::watchTasksTurn(const std::weak_ptr<TasksModel>& weak) {
  auto model = weak.lock();
  if (!model) return;
  model->taskWatcher.set(model->surroundings().clock()->after(seconds(1), [weak] {
    onMain(weak, [weak](TasksModel& model) {
      model.refreshTasks([weak] {
        auto model = weak.lock();
        if (!model) return;
        const auto& tasks = model->tasks.get();
        // Also true for an empty list, so the loop stops then too. Clearing `taskWatcher` is what
        // lets a later `watchTasks` start it again.
        if (std::all_of(tasks.begin(), tasks.end(),
                        [](const TaskRecap& t) { return t.state == TaskRecap::State::done; }))
          return model->taskWatcher.set(nullptr);
        watchTasksTurn(weak);
      });
    });
  }));
}

// The recap goes to `done` only; the entry in `tasks` is not updated.
void TasksModel::recap(const std::string& taskId, std::function<void(Outcome<TaskRecap>)> done) {
  request<TaskRecap>("task.recap", {{"task_id", taskId}}, std::move(done));
}

void TasksModel::taskChanges(const std::string& taskId, std::function<void(Outcome<VornShared::TaskChanges>)> done) {
  request<VornShared::TaskChanges>("task.changes", {{"task_id", taskId}}, std::move(done));
}

void TasksModel::taskDiff(const std::string& taskId, const std::string& path,
                          std::function<void(Outcome<VornShared::TaskFileDiff>)> done) {
  request<VornShared::TaskFileDiff>("task.diff", {{"task_id", taskId}, {"path", path}}, std::move(done));
}

void TasksModel::dismissTask(const std::string& taskId) {
  auto kept = tasks.get();
  std::erase_if(kept, [&](const TaskRecap& t) { return t.taskId == taskId; });
  tasks.set(std::move(kept));
  // Drops the task's comments and open editor too, which would otherwise stay under an id no
  // longer listed.
  clearReview(taskId);
  // A failure leaves the service's record: the next list brings the task back.
  request<Ignored>("task.dismiss", {{"task_id", taskId}}, [](Outcome<Ignored>) {});
}

// Passes the result on and leaves `tasks` as it is.
void TasksModel::restore(const std::string& taskId, std::function<void(Outcome<VornShared::Restored>)> done) {
  request<VornShared::Restored>("snapshot.restore", {{"task_id", taskId}}, std::move(done));
}

}  // namespace VornKit

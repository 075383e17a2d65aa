// The line about unpushed work the app offers when the Mac wakes and when
// the person quits, and opening the task it speaks of.
#include "vornkit/surroundings/surroundings.h"

#include <algorithm>

namespace VornKit {

void AttentionModel::wokeUp(const VornShared::UserDefaults& defaults) { waitingLine.set(quitLine(defaults)); }

std::optional<std::string> AttentionModel::quitLine(const VornShared::UserDefaults& defaults) const {
  return ReminderPlan::wakeLine(tasksModel().tasks.get(), WorkReminders::on(defaults));
}

void AttentionModel::dismissWaitingLine() { waitingLine.set(std::nullopt); }

std::optional<VornShared::Entry> AttentionModel::openWaiting(const std::string& taskId) {
  const auto& list = tasksModel().tasks.get();
  auto task =
      std::find_if(list.begin(), list.end(), [&](const VornShared::TaskRecap& t) { return t.taskId == taskId; });
  if (task == list.end()) return std::nullopt;
  auto agent = task->agent;
  tasksModel().commitEditing.set(taskId);
  for (auto& row : inboxModel().rows()) {
    if (row.target != agent) continue;
    inboxModel().selection.set(row.id());
    inboxModel().selectionChosen.set(true);
    return row;
  }
  return std::nullopt;
}

}  // namespace VornKit

// The line about unpushed work the app offers when the Mac wakes and when
// the person quits, and opening the task it speaks of.
#include "vornkit/app_model/app_model.h"

#include <algorithm>

namespace VornKit {

void AttentionModel::wokeUp(const VornShared::UserDefaults& defaults) { waitingLine.set(quitLine(defaults)); }

std::optional<std::string> AttentionModel::quitLine(const VornShared::UserDefaults& defaults) const {
  return ReminderPlan::wakeLine(root().tasksModel().tasks.get(), WorkReminders::on(defaults));
}

void AttentionModel::dismissWaitingLine() { waitingLine.set(std::nullopt); }

std::optional<VornShared::Entry> AttentionModel::openWaiting(const std::string& taskId) {
  const auto& list = root().tasksModel().tasks.get();
  auto task =
      std::find_if(list.begin(), list.end(), [&](const VornShared::TaskRecap& t) { return t.taskId == taskId; });
  if (task == list.end()) return std::nullopt;
  auto agent = task->agent;
  root().tasksModel().commitEditing.set(taskId);
  for (auto& row : root().inboxModel().rows()) {
    if (row.target != agent) continue;
    root().inboxModel().selection.set(row.id());
    root().inboxModel().selectionChosen.set(true);
    return row;
  }
  return std::nullopt;
}

}  // namespace VornKit

// The line about unpushed work the app offers when the Mac wakes and when
// the person quits, and opening the task it speaks of.
#include "app_model/app_model.h"

#include <algorithm>

namespace VornKit {

void AppModel::wokeUp(const VornShared::UserDefaults& defaults) { waitingLine.set(quitLine(defaults)); }

std::optional<std::string> AppModel::quitLine(const VornShared::UserDefaults& defaults) const {
  return ReminderPlan::wakeLine(tasks.get(), WorkReminders::on(defaults));
}

void AppModel::dismissWaitingLine() { waitingLine.set(std::nullopt); }

std::optional<VornShared::Entry> AppModel::openWaiting(const std::string& taskId) {
  const auto& list = tasks.get();
  auto task =
      std::find_if(list.begin(), list.end(), [&](const VornShared::TaskRecap& t) { return t.taskId == taskId; });
  if (task == list.end()) return std::nullopt;
  auto agent = task->agent;
  commitEditing.set(taskId);
  for (auto& row : rows()) {
    if (row.target != agent) continue;
    selection.set(row.id());
    selectionChosen.set(true);
    return row;
  }
  return std::nullopt;
}

}  // namespace VornKit

// What draws the person's attention and when: notifications after each
// poll and their threshold, talk changes passed on, quiet hours, the
// greeting after an absence, work reminders and the waiting line about
// unpushed work, and today's token spend with its warnings. Runs on the
// main queue: every member is read and written there; the notification
// sink is held weakly.
#pragma once

#include "vornkit/attention/away_summary.h"
#include "vornkit/attention/notification_plan.h"
#include "vornkit/attention/notifying.h"
#include "vornkit/attention/spend_watch.h"
#include "vornkit/attention/work_reminders.h"
#include "vornkit/cloud/cloud_model.h"
#include "vornkit/helpers/clock.h"
#include "vornkit/inbox/inbox_model.h"
#include "vornkit/settings/settings_model.h"
#include "vornkit/sounds/quiet_hours.h"
#include "vornkit/surroundings/feature_model.h"
#include "vornkit/tasks/tasks_model.h"
#include "vornshared/models/entry.h"
#include "vornshared/models/spend.h"
#include "vornshared/models/task.h"
#include "vornshared/runtime/user_defaults.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace VornKit {

class AttentionModel : public FeatureModel<AttentionModel> {
 public:
  AttentionModel(Surroundings& surroundings, VornShared::UserDefaults defaults, InboxModel& inbox,
                 SettingsModel& settings, TasksModel& tasks, CloudModel& cloud)
      : FeatureModel(surroundings),
        spendWatch(SpendWatch(std::move(defaults))),
        inbox_(inbox),
        settings_(settings),
        tasks_(tasks),
        cloud_(cloud) {}

  // ---- notifications after each poll (notify_after_poll.cpp) ----
  Field<std::weak_ptr<Notifying>> notifier;
  Field<NotificationPlan> notifications;
  // Not read yet (outer none), never (inner none), or seconds before a notice.
  Field<std::optional<std::optional<std::uint64_t>>> threshold;
  // Talk threads whose change was passed on.
  Field<std::set<std::string>> toldChanges;
  // Notification steps done; the settings are read again every tenth.
  Field<int> polls{0};
  // The sink is there and shows notices.
  bool notifies() const;
  void notifyAfterPoll(Done done);
  // The person changed the threshold: the next step reads the settings.
  void thresholdChanged();
  QuietHours quietHours() const;

  // ---- away, work reminders and the waiting line (away.cpp, waiting_line.cpp, watch_work.cpp) ----
  Field<WorkWatch> workWatch;
  // The line about unpushed work offered to the person.
  Field<std::optional<std::string>> waitingLine;
  // The service's summary of the absence that began at `since`; none on any
  // failure and when nothing happened.
  void awaySummary(VornShared::Date since, std::function<void(std::optional<AwaySummary>)> done);
  // The summary's waiting agents that still need the person, with their entries.
  std::vector<std::pair<AwaySummary::Waiting, VornShared::Entry>> stillWaiting(const AwaySummary& summary) const;
  std::string awayName(const std::string& agent, const std::optional<std::string>& project) const;
  // The reminders' poll step: at most once a minute.
  void watchWork(VornShared::Date now, Done done);
  void remindReady(VornShared::Date now, VornShared::UserDefaults defaults);
  // Asks the service about due branches one after the other.
  void checkBranches(VornShared::Date now, VornShared::UserDefaults defaults, Done done);
  void wokeUp(const VornShared::UserDefaults& defaults);
  std::optional<std::string> quitLine(const VornShared::UserDefaults& defaults) const;
  void dismissWaitingLine();
  // Opens the task's commit and selects its agent's row, when it has one.
  std::optional<VornShared::Entry> openWaiting(const std::string& taskId);

  // ---- today's spend (spend_watching.cpp) ----
  // The latest reply of "spend.today" or "spend.limit".
  Field<std::optional<VornShared::SpendToday>> spend;
  Field<SpendWatch> spendWatch;
  // Today's token spend and its daily limit. Failures say nothing and change nothing.
  void readSpend(Done done = {});
  void setSpendLimit(std::optional<std::uint64_t> tokens, Done done = {});
  // The entry's agent's row of today's spend.
  std::optional<VornShared::SpendRow> spendFor(const VornShared::Entry& entry) const;
  // The poll step: reads spend when the watch says it is due.
  void watchSpend(Instant now, Done done);
  // Warns once per level and day near and over the limit.
  void warnSpend(const VornShared::SpendToday& today);

  // ---- the lower features it reads ----
  InboxModel& inboxModel() const { return inbox_; }
  SettingsModel& settingsModel() const { return settings_; }
  TasksModel& tasksModel() const { return tasks_; }
  CloudModel& cloudModel() const { return cloud_; }

 private:
  // Passes on talk changes not passed on yet, once each.
  void tellTalkChanges(VornShared::Date now);
  void planNotices();

  InboxModel& inbox_;
  SettingsModel& settings_;
  TasksModel& tasks_;
  CloudModel& cloud_;
};

}  // namespace VornKit

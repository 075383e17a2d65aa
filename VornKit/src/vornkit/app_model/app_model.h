// The app's model, a small root: it owns the poll loop, makes the
// surroundings every feature reads (itself, as the lower record: the link to
// the service, the last poll's inbox and set-up, the queues and the clock),
// and composes the feature models, each made with the surroundings and the
// lower features it reaches (VornKit/src/README.md lists them and their
// order). It lives on the main queue: every member is read and written
// there, and every service call runs on Background and comes back to it.
//
//   auto model = std::make_shared<AppModel>(client, supervisor, 1.0, seconds(5), seconds(4),
//                                           AppModel::Surroundings{main, background, systemClock()});
//   model->announce.set([](const std::string& text) { ... });
//   model->start();
//   main.run();
#pragma once

#include "vornkit/agents/agents_model.h"
#include "vornkit/app_model/banner.h"
#include "vornkit/attention/attention_model.h"
#include "vornkit/cloud/cloud_model.h"
#include "vornkit/diagnostics/diagnostics_model.h"
#include "vornkit/inbox/inbox_model.h"
#include "vornkit/settings/settings_model.h"
#include "vornkit/surroundings/surroundings.h"
#include "vornkit/tasks/tasks_model.h"
#include "vornkit/voice/voice_model.h"
#include "vornshared/client/kept_call.h"
#include "vornshared/models/inbox_list.h"
#include "vornshared/models/setup.h"

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace VornKit {

// What one poll reads: the inbox and, in the same reply, the service's
// set-up, so that one call brings both; a service that leaves the set-up
// out is asked for it on its own.
struct PolledInbox {
  VornShared::InboxList list;
  std::optional<VornShared::Setup> setup;
};
std::expected<PolledInbox, std::string> json_decode(const nlohmann::json& value, const PolledInbox*);

class AppModel final : public VornKit::Surroundings, public std::enable_shared_from_this<AppModel> {
 public:
  // Where the model runs, as its callers name it.
  using Surroundings = VornKit::Surroundings::Place;

  // Make it with std::make_shared. Starts nothing: no call, no loop.
  AppModel(std::shared_ptr<VornShared::CoreClient> client, std::shared_ptr<CoreSupervisor> supervisor,
           double pollInterval, Duration undoWindow, Duration noticeFor, Surroundings surroundings);

  // ---- the features ----
  InboxModel& inboxModel() { return inbox_; }
  const InboxModel& inboxModel() const { return inbox_; }
  SettingsModel& settingsModel() { return settings_; }
  const SettingsModel& settingsModel() const { return settings_; }
  AgentsModel& agentsModel() { return agents_; }
  const AgentsModel& agentsModel() const { return agents_; }
  TasksModel& tasksModel() { return tasks_; }
  const TasksModel& tasksModel() const { return tasks_; }
  AttentionModel& attentionModel() { return attention_; }
  const AttentionModel& attentionModel() const { return attention_; }
  VoiceModel& voiceModel() { return voice_; }
  const VoiceModel& voiceModel() const { return voice_; }
  DiagnosticsModel& diagnosticsModel() { return diagnostics_; }
  const DiagnosticsModel& diagnosticsModel() const { return diagnostics_; }
  CloudModel& cloudModel() { return cloud_; }
  const CloudModel& cloudModel() const { return cloud_; }

  struct PollLoop;
  Field<std::shared_ptr<PollLoop>> polling;

  // ---- start-up and polling ----
  void start();
  void stopPolling();
  // From any thread (a timer, the supervisor): runs `work` on the model's
  // main queue while the model lives. Nothing is posted once it is gone, so
  // a queue that went with it is never reached.
  static void onMain(const std::weak_ptr<AppModel>& weak, std::function<void(AppModel&)> work);
  // One poll and its follow-up steps; `done` runs when all are through.
  void poll(Done done = {}) override;
  // The poll loop's: when the replies show what the last ones showed (the
  // inbox the same but for waits within the same minute and quiet times
  // within a second, the same set-up),
  // it keeps the newer times and runs only the steps that follow the clock
  // (the first-run watch, the spend, the conductor, the cloud, the work and
  // the notices), not those that follow the reply (the set-up, the tidying
  // and layout, the overlaps, the allowances).
  void pollQuietly(Done done);

  // ---- the service's own state ----
  std::optional<Banner> banner() const;
  void perform(Banner::Action action);

  // ---- the surroundings' ----
  std::weak_ptr<void> owner() override { return weak_from_this(); }
  std::vector<VornShared::Entry> shownRows() const override { return inbox_.rows(); }

 private:
  void poll(bool quietWhenSame, Done done);
  void afterPoll(VornShared::InboxList list, VornShared::Setup setup, bool quietWhenSame, Done done);
  // Runs the first-run watch over the entries, then `first`, then the steps
  // that follow the clock.
  void runTimedSteps(const std::vector<VornShared::Entry>& entries,
                     std::vector<std::function<void(AppModel&, Done)>> first, Done done);

  // The poll's inbox, read against the one before.
  const std::shared_ptr<VornShared::KeptCall<PolledInbox>> inboxCall_ =
      std::make_shared<VornShared::KeptCall<PolledInbox>>(
          "inbox.list", VornShared::inboxTimedPlaces,
          [](PolledInbox& polled, const VornShared::TimedNumber& number) { putInTimed(polled.list, number); });

  // Each made after the surroundings and the lower features it reaches.
  SettingsModel settings_{*this};
  AgentsModel agents_{*this};
  TasksModel tasks_{*this, agents_};
  InboxModel inbox_{*this, tasks_};
  CloudModel cloud_{*this, inbox_, agents_, tasks_};
  AttentionModel attention_{*this, defaults(), inbox_, settings_, tasks_, cloud_};
  VoiceModel voice_{*this, tasks_};
  DiagnosticsModel diagnostics_{*this, agents_};
};

}  // namespace VornKit

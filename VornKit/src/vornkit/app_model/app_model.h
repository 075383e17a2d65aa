// The app's model, a small root: it owns the poll and the link to the
// service (the client, the supervisor, the request runner), keeps the inbox
// and the service's state as the last poll left them, and composes the
// feature models, each of which owns its own state and operations and
// reaches the others only through this root (VornKit/src/README.md lists
// them). It lives on the main queue: every member is read and written there,
// and every service call runs on Background and comes back to it.
//
//   auto model = std::make_shared<AppModel>(client, supervisor, 1.0, seconds(5), seconds(4),
//                                           AppModel::Surroundings{main, background, systemClock()});
//   model->announce.set([](const std::string& text) { ... });
//   model->start();
//   main.run();
#pragma once

#include "vornkit/agents/agents_model.h"
#include "vornkit/app_model/banner.h"
#include "vornkit/app_model/core_supervisor.h"
#include "vornkit/app_model/feature_model.h"
#include "vornkit/attention/attention_model.h"
#include "vornkit/attention/vorn_sound.h"
#include "vornshared/client/core_client.h"
#include "vornshared/client/kept_call.h"
#include "vornkit/cloud/cloud_model.h"
#include "vornkit/diagnostics/diagnostics_model.h"
#include "vornkit/helpers/calendar.h"
#include "vornkit/helpers/clock.h"
#include "vornkit/inbox/inbox_model.h"
#include "vornshared/models/inbox_list.h"
#include "vornshared/models/setup.h"
#include "vornshared/runtime/background.h"
#include "vornshared/runtime/main_queue.h"
#include "vornshared/runtime/observable.h"
#include "vornshared/runtime/user_defaults.h"
#include "vornkit/settings/settings_model.h"
#include "vornkit/tasks/tasks_model.h"
#include "vornkit/tasks/this_item.h"
#include "vornkit/voice/voice_model.h"

#include <concepts>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace VornKit {

class AppModel : public std::enable_shared_from_this<AppModel> {
 public:
  using Done = std::function<void()>;
  using Params = VornShared::CoreClient::Params;
  template <class T>
  using Outcome = std::expected<T, VornShared::CoreError>;

  // Where the model runs and how it tells time: the undo window, notices
  // and the wait between polls all run on `clock`.
  struct Surroundings {
    VornShared::MainQueue& main;
    VornShared::Background& background;
    std::shared_ptr<Clock> clock;
    // The preferences read at each use (quiet hours, the cloud room) and the
    // person's calendar: the app's standard store and this machine's zone
    // unless given.
    std::optional<VornShared::UserDefaults> defaults = std::nullopt;
    std::optional<Calendar> calendar = std::nullopt;
  };

  // Make it with std::make_shared. Starts nothing: no call, no loop.
  AppModel(std::shared_ptr<VornShared::CoreClient> client, std::shared_ptr<CoreSupervisor> supervisor,
           double pollInterval, Duration undoWindow, Duration noticeFor, Surroundings surroundings);
  AppModel(const AppModel&) = delete;
  AppModel& operator=(const AppModel&) = delete;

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

  // ---- state ----
  template <class T>
  using Field = VornShared::Observable<T>;

  Field<std::optional<VornShared::InboxList>> inbox;  // with the practice entry put in
  Field<std::optional<VornShared::Setup>> setup;
  Field<CoreSupervisor::State> core;
  Field<bool> connected{false};
  Field<std::function<void(const std::string&)>> announce{[](const std::string&) {}};
  Field<std::function<void(VornSound)>> cue{[](VornSound) {}};
  // Every successful poll's inbox as it arrived, without the practice entry.
  Field<std::function<void(const VornShared::InboxList&)>> inboxRead{[](const VornShared::InboxList&) {}};

  const std::shared_ptr<VornShared::CoreClient> client;
  const std::shared_ptr<CoreSupervisor> supervisor;
  const double pollInterval;  // seconds
  const Duration undoWindow;
  const Duration noticeFor;

  struct PollLoop;
  Field<std::shared_ptr<PollLoop>> polling;

  // ---- where the model runs ----
  VornShared::MainQueue& mainQueue() const { return main_; }
  VornShared::Background& background() const { return background_; }
  const std::shared_ptr<Clock>& clock() const { return clock_; }
  VornShared::UserDefaults& defaults() { return defaults_; }
  const VornShared::UserDefaults& defaults() const { return defaults_; }
  const Calendar& calendar() const { return calendar_; }
  // Where the item and front-place reads of this model run.
  Around around() const { return {main_, background_, clock_}; }
  // A line on standard error, the first time it comes up in this run.
  void logOnce(const std::string& line);

  // ---- start-up and polling ----
  void start();
  void stopPolling();
  // From any thread (a timer, the supervisor): runs `work` on the model's
  // main queue while the model lives. Nothing is posted once it is gone, so
  // a queue that went with it is never reached.
  static void onMain(const std::weak_ptr<AppModel>& weak, std::function<void(AppModel&)> work);
  // One poll and its follow-up steps; `done` runs when all are through.
  void poll(Done done = {});
  // The poll loop's: when the replies show what the last ones showed (the
  // inbox the same but for waits within the same minute and quiet times
  // within a second, the same set-up),
  // it keeps the newer times and runs only the steps that follow the clock
  // (the first-run watch, the spend, the conductor, the cloud, the work and
  // the notices), not those that follow the reply (the set-up, the tidying
  // and layout, the overlaps, the allowances).
  void pollQuietly(Done done);
  // Tells the service that the agent's new output was seen.
  void markRead(const VornShared::Entry& entry);

  // ---- the service's own state ----
  std::optional<Banner> banner() const;
  void perform(Banner::Action action);

  // ---- requests ----
  // Calls the service on Background; `done` gets the reply or the failure on the main queue.
  template <class T>
  void request(std::string method, Params params, std::function<void(Outcome<T>)> done) {
    run<T>(client, std::move(method), std::move(params), std::move(done));
  }
  // The same over a client of its own with this time-out, for the few slow calls.
  template <class T>
  void request(std::string method, Params params, double timeout, std::function<void(Outcome<T>)> done) {
    run<T>(client->waiting(timeout), std::move(method), std::move(params), std::move(done));
  }

 private:
  template <class T>
  void run(std::shared_ptr<VornShared::CoreClient> through, std::string method, Params params,
           std::function<void(Outcome<T>)> done) {
    background_.run(
        [through = std::move(through), method = std::move(method), params = std::move(params)]() -> Outcome<T> {
          if constexpr (std::same_as<T, Ignored>) {
            if (auto sent = through->callRaw(method, params); !sent) return std::unexpected(sent.error());
            return Ignored{};
          } else {
            return through->call<T>(method, params);
          }
        },
        main_, std::move(done));
  }

  void poll(bool quietWhenSame, Done done);
  void afterPoll(VornShared::InboxList list, VornShared::Setup setup, bool quietWhenSame, Done done);
  // Runs the first-run watch over the entries, then `first`, then the steps
  // that follow the clock.
  void runTimedSteps(std::vector<VornShared::Entry> entries, std::vector<std::function<void(AppModel&, Done)>> first,
                     Done done);

  VornShared::MainQueue& main_;
  VornShared::Background& background_;
  std::shared_ptr<Clock> clock_;
  VornShared::UserDefaults defaults_;
  Calendar calendar_;
  std::set<std::string> logged_;
  // The poll's inbox, read against the one before.
  const std::shared_ptr<VornShared::KeptCall<VornShared::InboxList>> inboxCall_ =
      std::make_shared<VornShared::KeptCall<VornShared::InboxList>>("inbox.list", VornShared::inboxTimedPlaces,
                                                                    VornShared::putInTimed);

  // After the surroundings, which they read as they are made.
  InboxModel inbox_{*this};
  SettingsModel settings_{*this};
  AgentsModel agents_{*this};
  TasksModel tasks_{*this};
  AttentionModel attention_{*this, defaults_};
  VoiceModel voice_{*this};
  DiagnosticsModel diagnostics_{*this};
  CloudModel cloud_{*this};
};

template <class Self>
std::weak_ptr<Self> FeatureModel<Self>::weak_from_this() const {
  // Shares the root's ownership: holding the feature holds the whole model.
  return std::shared_ptr<Self>(root_.weak_from_this().lock(), static_cast<Self*>(const_cast<FeatureModel*>(this)));
}

template <class Self>
std::shared_ptr<Self> FeatureModel<Self>::shared_from_this() const {
  return std::shared_ptr<Self>(root_.shared_from_this(), static_cast<Self*>(const_cast<FeatureModel*>(this)));
}

template <class Self>
void FeatureModel<Self>::onMain(const std::weak_ptr<Self>& weak, std::function<void(Self&)> work) {
  auto self = weak.lock();
  if (!self) return;
  self->root().mainQueue().post([weak, work = std::move(work)] {
    if (auto self = weak.lock()) work(*self);
  });
}

template <class Self>
template <class T>
void FeatureModel<Self>::request(std::string method, Params params, std::function<void(Outcome<T>)> done) {
  root_.template request<T>(std::move(method), std::move(params), std::move(done));
}

template <class Self>
template <class T>
void FeatureModel<Self>::request(std::string method, Params params, double timeout,
                                 std::function<void(Outcome<T>)> done) {
  root_.template request<T>(std::move(method), std::move(params), timeout, std::move(done));
}

}  // namespace VornKit

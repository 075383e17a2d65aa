// What every feature model reads, below them all: where the model runs (the
// main and background queues, the clock, the preferences, the calendar), the
// link to the service (the client and the request runner, the supervisor and
// its state), what the last poll left (the inbox list, the set-up state,
// whether the service answered), the line the app announces and cues on, the
// notice line, the cloud machine's status as last read, and the few steps of
// the root a feature starts (a poll, the rows shown). The root is one, and
// hands itself to each feature as this record; it lives on the main queue:
// every member is read and written there, and every service call runs on
// Background and comes back to it.
#pragma once

#include "vornkit/cloud_kit/cloud_status.h"
#include "vornkit/core_link/core_supervisor.h"
#include "vornkit/helpers/calendar.h"
#include "vornkit/helpers/clock.h"
#include "vornkit/sounds/vorn_sound.h"
#include "vornshared/client/core_client.h"
#include "vornshared/models/entry.h"
#include "vornshared/models/inbox_list.h"
#include "vornshared/models/setup.h"
#include "vornshared/runtime/background.h"
#include "vornshared/runtime/main_queue.h"
#include "vornshared/runtime/observable.h"
#include "vornshared/runtime/user_defaults.h"

#include <concepts>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace VornKit {

// The reply of a command whose result the app doesn't read.
struct Ignored {};

// Where reads run and come back: everything but the reader runs on `main`.
struct Around {
  VornShared::MainQueue& main;
  VornShared::Background& background;
  std::shared_ptr<Clock> clock;
};

class Surroundings {
 public:
  using Done = std::function<void()>;
  using Params = VornShared::CoreClient::Params;
  template <class T>
  using Outcome = std::expected<T, VornShared::CoreError>;
  template <class T>
  using Field = VornShared::Observable<T>;

  // Where the model runs and how it tells time: the undo window, notices
  // and the wait between polls all run on `clock`.
  struct Place {
    VornShared::MainQueue& main;
    VornShared::Background& background;
    std::shared_ptr<Clock> clock;
    // The preferences read at each use (quiet hours, the cloud room) and the
    // person's calendar: the app's standard store and this machine's zone
    // unless given.
    std::optional<VornShared::UserDefaults> defaults = std::nullopt;
    std::optional<Calendar> calendar = std::nullopt;
  };

  Surroundings(std::shared_ptr<VornShared::CoreClient> client, std::shared_ptr<CoreSupervisor> supervisor,
               double pollInterval, Duration undoWindow, Duration noticeFor, Place place);
  Surroundings(const Surroundings&) = delete;
  Surroundings& operator=(const Surroundings&) = delete;

  // ---- state ----
  Field<std::optional<VornShared::InboxList>> inbox;  // with the practice entry put in
  Field<std::optional<VornShared::Setup>> setup;
  Field<CoreSupervisor::State> core;
  Field<bool> connected{false};
  Field<std::function<void(const std::string&)>> announce{[](const std::string&) {}};
  Field<std::function<void(VornSound)>> cue{[](VornSound) {}};
  // Every successful poll's inbox as it arrived, without the practice entry.
  Field<std::function<void(const VornShared::InboxList&)>> inboxRead{[](const VornShared::InboxList&) {}};
  // The short line under the inbox, cleared `noticeFor` after it was told.
  Field<std::optional<std::string>> notice;
  Field<std::optional<CloudStatus>> cloud;  // the cloud machine's status as last read

  const std::shared_ptr<VornShared::CoreClient> client;
  const std::shared_ptr<CoreSupervisor> supervisor;
  const double pollInterval;  // seconds
  const Duration undoWindow;
  const Duration noticeFor;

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

  // ---- the root's, for the features ----
  // The whole model, held while the handle is: empty once it is gone, or
  // before a shared pointer owns it.
  virtual std::weak_ptr<void> owner() = 0;
  // One poll and its follow-up steps; `done` runs when all are through.
  virtual void poll(Done done = {}) = 0;
  // The inbox's rows as shown: sorted and grouped, the cleared ones left out.
  virtual std::vector<VornShared::Entry> shownRows() const = 0;

  // Shows `text` as the notice line and announces it.
  void tell(const std::string& text);
  // Tells the service that the agent's new output was seen.
  void markRead(const VornShared::Entry& entry);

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

 protected:
  ~Surroundings() = default;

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

  VornShared::MainQueue& main_;
  VornShared::Background& background_;
  std::shared_ptr<Clock> clock_;
  VornShared::UserDefaults defaults_;
  Calendar calendar_;
  std::set<std::string> logged_;
};

}  // namespace VornKit

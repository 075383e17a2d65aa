// Coming back to the terminal stand-in: an absence starts after twenty
// minutes without a key (or a line, in the line mode) or when the machine
// sleeps, and the first key after one that lasted twenty minutes or more
// shows what the agents did meanwhile (the service's away summary in the
// app's words, with the answers phones gave); "away" shows the last one
// on demand, or the last so many minutes. After the machine wakes, the
// waiting line about unpushed work is offered, and "waiting" lists, opens
// or dismisses it. A sleep is seen as the boot clock running ahead of the
// steady one (the time the machine was suspended), or told with SIGUSR1 as
// the system's wake notice would tell it. Lives on the main queue with the
// model.
#pragma once

#include "command.h"

#include "vornkit/app_model/app_model.h"
#include "vornkit/attention/away_watch.h"
#include "vornkit/phone/phone_link.h"

#include <chrono>
#include <optional>
#include <span>

namespace VornApp {

// The away and waiting-line rows of the command table.
std::span<const Command> awayCommands();

class Away {
 public:
  using Date = VornShared::Date;

  // The person pressed a key or typed a line.
  void active(Date now) { lastActive_ = now; }
  // Every second: `asleep` is how long the machine slept since the last
  // tick. Shows the summary once the person is back after an absence.
  void tick(VornKit::AppModel& model, Date now, std::chrono::seconds asleep);
  // When the last absence that was reported began; none before the first.
  const std::optional<Date>& lastAbsence() const { return lastAbsence_; }

  // The iPhone link whose answers the summary tells, when the app made one.
  const VornKit::PhoneLink* phone = nullptr;

 private:
  VornKit::AwayWatch watch_{VornKit::AwayWatch::threshold};
  Date lastActive_ = std::chrono::system_clock::now();
  std::optional<Date> lastAbsence_;
};

// Why a summary is shown: greeting the person back, the last absence
// asked for, or the last so many minutes, which no absence heads.
enum class AwayAsk { greeting, absence, minutes };

// The summary as a page, with the answers phones gave meanwhile (oldest first).
std::vector<Line> awayPage(const VornKit::AppModel& model, const VornKit::AwaySummary& summary,
                           const std::vector<VornShared::PhoneAnswerLog>& answered, AwayAsk ask);

// What happened since `since` as a page, with the answers that came from
// `phone` meanwhile; a line when nothing happened. Greeting the person
// back, its sentence is also said aloud.
void showAway(VornKit::AppModel& model, VornShared::Date since, const VornKit::PhoneLink* phone, AwayAsk ask);

// The seconds the machine spent suspended, read from the boot clock beside the steady one.
std::chrono::seconds suspendedSoFar();

}  // namespace VornApp

/*
 * Turns an entry's step and turn start into one line of text. The step is worded in English first
 * and then translated whole, while the clock is localized on its own and added after a dot.
 */
#include "vornshared/models/live_step.h"

#include "vornshared/words/localized.h"
#include "vornshared/words/words.h"

#include <cmath>
#include <limits>

namespace VornShared::LiveStep {
namespace {

// "Editing" and the file, "Editing a file" or "Editing 3 files".
std::string onFiles(const Step& step, const char* verb) {
  if (step.what) return std::string(verb) + " " + *step.what;
  if (step.count < 2) return std::string(verb) + " a file";
  return std::string(verb) + " " + std::to_string(step.count) + " files";
}

std::int64_t wholeSeconds(double seconds) {
  if (!(seconds > 0)) return 0;  // negative, zero or not a number
  // Casting a double of 2^63 or more to int64 is undefined. The maximum rounds up to 2^63 as a
  // double, so >= stops exactly those values.
  if (seconds >= static_cast<double>(std::numeric_limits<std::int64_t>::max()))
    return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(seconds);
}

std::string twoDigits(std::int64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

}  // namespace

std::string english(const Step& step) {
  switch (step.doing) {
    case Step::Doing::edit:
      return onFiles(step, "Editing");
    case Step::Doing::write:
      return onFiles(step, "Writing");
    case Step::Doing::read:
      return onFiles(step, "Reading");
    case Step::Doing::run:
      return step.what ? "Running " + *step.what : "Running a command";
    case Step::Doing::search:
      return "Searching the code";
    case Step::Doing::lookUp:
      return "Looking something up";
    case Step::Doing::delegate:
      return "Handing work to a helper";
    case Step::Doing::plan:
      break;
  }
  return "Updating its plan";
}

std::optional<std::string> clock(double seconds, bool coarse) {
  std::int64_t s = wholeSeconds(seconds);
  if (coarse) {
    // No time under a minute, so line() shows the words alone.
    if (s < 60) return std::nullopt;
    return L("%lld min", {s / 60});
  }
  // 3905 seconds give 1 hour and 305 left over, hence "1h 05m"; the seconds are dropped.
  if (s >= 3600) return L("%lldh %@m", {s / 3600, twoDigits(s % 3600 / 60)});
  if (s >= 60) return L("%lldm %llds", {s / 60, s % 60});
  return L("%llds", {s});
}

std::optional<std::string> line(const Entry& entry, Date at, bool coarse) {
  // An agent that needs the person gets no line, even while it reports working.
  if (entry.reported != AgentState::working || entry.needsYou) return std::nullopt;
  std::string words;
  if (entry.step)
    words = CoreWords::say(english(*entry.step));
  else if (entry.turnStarted)
    words = L("Working");
  else
    return std::nullopt;
  if (!entry.turnStarted) return words;
  auto time = clock(std::chrono::duration<double>(at - *entry.turnStarted).count(), coarse);
  return time ? words + " · " + *time : words;
}

}  // namespace VornShared::LiveStep

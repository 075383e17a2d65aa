/*
 * Merges two sources into one absence start: `note` records screen events, `look` adds the idle
 * time and is the only place that ends and reports an absence.
 */
#include "vornkit/attention/away_watch.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace VornKit {
namespace {

using Signal = AwayWatch::Signal;

double since(VornShared::Date from, VornShared::Date now) { return std::chrono::duration<double>(now - from).count(); }

}  // namespace

void AwayWatch::note(Signal signal, VornShared::Date at) {
  // Each signal sets (begins) or clears (ends) one reason the screen is hidden.
  static constexpr std::pair<Hidden, bool> kMeaning[] = {
      {Hidden::locked, true}, {Hidden::locked, false}, {Hidden::screens, true},  {Hidden::screens, false},
      {Hidden::system, true}, {Hidden::system, false}, {Hidden::switched, true}, {Hidden::switched, false},
  };
  // The signal's value is the index, so the table's rows must keep the order of `Signal`.
  auto [reason, begins] = kMeaning[static_cast<std::size_t>(signal)];
  if (!begins) {
    hidden_.erase(reason);
    return;
  }
  hidden_.insert(reason);
  // A second reason never moves the start later: a lock at 100 followed by display sleep at 160
  // keeps 100.
  awaySince_ = awaySince_ ? std::min(*awaySince_, at) : at;
}

std::optional<VornShared::Date> AwayWatch::look(VornShared::Date now, double idle) {
  // Negative (and not-a-number) idle times count as 0; beyond a century nothing changes.
  idle = idle > 0 ? std::min(idle, 3.2e9) : 0.0;
  // The cap also keeps this cast in range: 3.2e9 seconds are 3.2e18 nanoseconds, which fit in
  // signed 64 bits.
  auto idleStart =
      now - std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(idle));
  if (awaySince_ && idleStart < *awaySince_)
    awaySince_ = idleStart;
  else if (!awaySince_ && idle >= threshold_)
    awaySince_ = idleStart;
  if (screenHidden() || !awaySince_ || idle >= backWithin) return std::nullopt;
  // Cleared even when the absence proves too short to report, so that it can't lengthen the next
  // one.
  auto began = *std::exchange(awaySince_, std::nullopt);
  if (since(began, now) >= threshold_) return began;
  return std::nullopt;
}

}  // namespace VornKit

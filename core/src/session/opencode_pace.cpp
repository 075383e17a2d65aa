/*
 * Decides when a changing store is read again: `due` notes each look and answers, and `read`,
 * called after it, sets the next wait from that look.
 */
#include "session/opencode_pace.h"

#include <algorithm>

namespace opencode::session {

bool Pace::due(const Stamp& stamp, clocks::Steady at) {
  if (stamp != looked_) {
    looked_ = stamp;
    looked_since_ = at;
  }
  still_ = at - looked_since_ >= kStillFor;
  if (stamp == read_) return false;
  return at - read_at_ >= (still_ ? kReadEvery : wait_);
}

void Pace::read(const Stamp& stamp, clocks::Steady at) {
  // Busy reads wait 1.5, 3, 6, then 12 s.
  wait_ = still_ ? kReadEvery : std::min<clocks::Duration>(2 * wait_, kMostWait);
  read_ = stamp;
  read_at_ = at;
}

}  // namespace opencode::session

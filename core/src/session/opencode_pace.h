// How often OpenCode's store is read again while it changes. Each read
// runs OpenCode's own command, seconds of processor time, and the store
// moves at every step of a turn: read at each change, a long turn would be
// read without pause. A store that keeps changing is read again after a
// wait that doubles at each such read, up to `kMostWait`; once it has held
// still between looks for `kStillFor` (the agent waits on a question, or
// its turn ended) it is read at the next look, at most once per
// `kReadEvery`, and the wait starts over.
#pragma once

#include <chrono>

#include "base/clock/clock.h"
#include "session/opencode.h"

namespace opencode::session {

inline constexpr clocks::Duration kReadEvery = std::chrono::milliseconds(1500);
inline constexpr clocks::Duration kMostWait = std::chrono::seconds(12);
inline constexpr clocks::Duration kStillFor = std::chrono::seconds(1);

class Pace {
 public:
  // The store read (or tried) at `stamp`, at `at`.
  Pace(const Stamp& stamp, clocks::Steady at) : read_(stamp), read_at_(at), looked_(stamp), looked_since_(at) {}

  // A look at the store, whose stamp is `stamp` at `at`: whether to read it again.
  bool due(const Stamp& stamp, clocks::Steady at);
  // The store read (or tried) at `stamp`, at `at`, after `due` said so.
  void read(const Stamp& stamp, clocks::Steady at);

 private:
  Stamp read_;
  clocks::Steady read_at_;
  Stamp looked_;                 // at the latest look
  clocks::Steady looked_since_;  // when a look first saw it
  clocks::Duration wait_ = kReadEvery;
  bool still_ = false;  // at the latest look
};

}  // namespace opencode::session

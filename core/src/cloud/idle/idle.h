// The cloud machine's idle timer: from what the host sees each round
// (agents at work, questions waiting, the last activity) it decides when
// the machine has been quiet long enough to tell the control service,
// which may then put it to sleep. A stretch of quiet begins once the last
// activity is 120 s old; the report is due 900 s later, or 120 s later
// while the short wait applies, or after the control service's own wait.
//
//   cloud::idle::Idle idle;
//   if (auto report = idle.due(now, activity); report.due) control.idle(*report.since, agents, questions);
//
// Thread rule: a plain value, owned and called by the host's loop thread.
#pragma once

#include <cstdint>
#include <optional>

namespace cloud::idle {

struct Activity {
  uint64_t busy_agents = 0;
  uint64_t waiting_questions = 0;
  int64_t last_activity = 0;  // whole seconds since the epoch
  uint64_t short_wait = 0;    // not zero: the short wait applies
  bool busy = false;          // other work going on, a sign-in for one
};

struct Report {
  bool due = false;
  std::optional<int64_t> since;  // the stretch's start, for `idle_since`
};

struct Idle {
  std::optional<int64_t> since;
  // The control service's wait in seconds, replacing the normal one.
  std::optional<int64_t> idle_after_s;

  // Updates `since` for `now` (whole seconds since the epoch).
  Report due(int64_t now, const Activity& activity);
};

}  // namespace cloud::idle

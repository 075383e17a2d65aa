// Which agent a pane holds and in what state: reports from any source (with
// their sequence numbers), the kind guessed from the foreground program, and
// the counters of state changes and completed turns.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace panex::agents {

// "idle", "working", "blocked", "done" or "unknown".
bool valid_state(std::string_view word);

struct Report {
  std::string agent;
  std::string state;
  uint64_t order = 0;  // arrival order: the latest report speaks for the pane
};

struct Track {
  pid_t foreground = 0;                      // the group the reports below belong to
  std::optional<std::string> detected;       // kind from the foreground program's name
  std::map<std::string, Report> reports;     // by source
  std::map<std::string, uint64_t> last_seq;  // by source: reports at or below it are stale
  std::optional<std::string> kind;           // what the pane is listed with
  std::optional<std::string> status;
  uint64_t state_change_seq = 0;
  uint64_t completion_seq = 0;
};

// Another program took the terminal's foreground: what was reported about
// the one before no longer holds.
void new_foreground(Track& track, pid_t foreground);

// False when `seq` is not above the source's last one (the report is dropped).
bool report(Track& track, const std::string& source, const std::string& agent, const std::string& state, uint64_t seq,
            uint64_t order);
// Withdraws the source's report about `agent`; false when stale.
bool release(Track& track, const std::string& source, const std::string& agent, uint64_t seq);

struct Settled {
  bool kind_changed = false;
  bool status_changed = false;
};

// Works out the listed kind and state from the reports and the detected
// kind. An agent that turns idle after working has finished a turn: it is
// listed "done" until its state changes again. `counter` numbers every
// change across the server.
Settled settle(Track& track, uint64_t& counter);

}  // namespace panex::agents

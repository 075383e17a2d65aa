// Mistral Vibe in the pane server's panes. Vibe does not report its own
// state, so the scan reads it from the screens of the panes Vibe runs in
// and reports it to the pane server as the agent "vibe" under the source
// "custom:vorn", withdrawing the report when the Vibe process is gone.
// Also here: the screen rules the launcher and agent setup use while a
// fresh Vibe comes up, and the set of panes every scan leaves alone.
// Vibe's session store (session/vibe.h) and the name of a moved Vibe agent
// (vibe_names/vibe_names.h) sit with the panes; the scan reads screens with the
// question parsers, so it stands a layer above them.
//
// A sweep runs with each of the watcher's full sweeps, and with its quiet
// ones (once a quiet second) while Vibe is known or named in a pane, so a
// Vibe agent's state is as fresh as the others'. It costs one pane
// listing; a pane that runs another agent is passed over, one that runs
// none and whose title doesn't name Vibe has its processes asked at most
// once every 3 s, and only Vibe's own panes have their screens read. Where
// no pane shows Vibe, the quiet sweeps list the panes once every 3 s.
//
// Locks: one sweep runs at a time per scan, under the watcher's "vibes
// lock", pane-server calls included; "hidden panes lock" is held only for
// one look at or one change of the hidden set.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock/clock.h"
#include "panex/error.h"
#include "panex/records.h"

namespace vibe {

// How a sweep reaches the pane server.
class Panes {
 public:
  virtual ~Panes() = default;
  virtual std::expected<std::vector<panex::ListedPane>, panex::Error> list_panes() = 0;
  virtual std::expected<std::vector<panex::ForegroundProcess>, panex::Error> processes(const std::string& pane) = 0;
  // The visible text, ANSI codes kept.
  virtual std::expected<std::string, panex::Error> screen(const std::string& pane) = 0;
  virtual std::expected<void, panex::Error> report(const std::string& pane, panex::AgentState state, uint64_t seq) = 0;
  virtual std::expected<void, panex::Error> release(const std::string& pane, uint64_t seq) = 0;
};

// The panes known to run Vibe, with what was last reported for them.
class Scan {
 public:
  explicit Scan(clocks::Clock& clock = clocks::real()) : clock_(&clock) {}

  // One look at every pane; fails only when the pane list can't be had.
  std::expected<void, panex::Error> sweep(Panes& panes);

  // The sequence number last sent; each one sent is larger than the last.
  uint64_t seq() const { return seq_; }

  // Whether a sweep now may find more than the last one listed: it listed
  // a pane looked at every sweep (Vibe known there, or named in its title),
  // or its listing is 3 s old, the rest a pane without Vibe has anyway, so
  // that a pane made, retitled or left by its agent since is looked at
  // within it. True before the first sweep.
  bool due() const;

  // Whether the last sweep listed no pane at all: nothing is left to look
  // at again until a pane is made.
  bool listed_none() const { return listed_ && listed_none_; }

 private:
  // One listed pane; `vibe_agent`: the server shows "vibe" there.
  void look(Panes& panes, const panex::ListedPane& pane, bool vibe_agent);
  uint64_t advance();

  clocks::Clock* clock_;
  std::map<std::string, panex::AgentState> reported_;
  std::map<std::string, clocks::Steady> last_look_;
  std::optional<clocks::Steady> listed_;  // when a sweep last had the pane list
  bool every_sweep_ = false;              // that list held a pane looked at every sweep
  bool listed_none_ = false;              // that list was empty
  uint64_t seq_ = 0;
};

// Working: the title begins ">> ", or a line says "to interrupt".
bool is_working(const std::optional<std::string>& title, std::string_view screen);
// Still drawing: no "? " title, no question, not working, no input box.
bool is_starting(const std::optional<std::string>& title, std::string_view screen);

enum class StartState { ready = 0, asking = 1, starting = 2 };
// Asking when a Vibe question shows; else ready when the input box shows
// (a line beginning "─" right above one beginning ">"); else starting.
StartState start_state(std::string_view screen);

// Puts a pane of Vorn's own instance in the set every sweep skips (the Vibe
// scan's and the agents' in that instance), or takes it out: the terminals
// of the agents' set-up.
void hide_pane(const std::string& pane, bool hide);
bool hidden(const std::string& pane);

}  // namespace vibe

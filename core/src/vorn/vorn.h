// The service's own pane-server instance as the app sees it (`Setup`, read
// by "setup.status") and the keeper thread that starts or adopts it, checks
// that it keeps answering and starts it again when it stops.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/clock/clock.h"
#include "inbox/inbox.h"
#include "base/json/decode.h"
#include "panex/flocket.h"
#include "panex/records.h"
#include "sync/sync.h"

namespace vorn {

enum class SetupState { working, ready, failed };
inline auto json_enum(const SetupState*) {
  return json::words<SetupState>(
      {{"working", SetupState::working}, {"ready", SetupState::ready}, {"failed", SetupState::failed}});
}

enum class Reason { panex_missing, failed };
inline auto json_enum(const Reason*) {
  return json::words<Reason>({{"panex_missing", Reason::panex_missing}, {"failed", Reason::failed}});
}

struct Setup {
  SetupState state = SetupState::working;
  std::string message = "Getting Vorn's terminals ready\u2026";
  std::optional<Reason> reason;  // only with the state failed
  std::optional<std::string> note;
  bool retry = false;  // set by setup.retry, taken by the keeper while it waits
  bool stop = false;   // set by terminals.stop; the keeper ends
};

// {"message", "note", "reason", "state"}; the two requests are not sent.
nlohmann::json wire(const Setup& setup);

// Replaces state, message and reason; the note and the requests stay.
void set(locks::Named<Setup>& setup, SetupState state, std::string message, std::optional<Reason> reason);

// The result of "setup.status".
nlohmann::json status(locks::Named<Setup>& setup);
// "setup.retry": cuts the keeper's wait after a failure short; gives {}.
nlohmann::json retry(locks::Named<Setup>& setup);

// The keeper loop with what it drives made explicit. Once the instance is
// up, it checks every 2 s that it still answers, so terminals that stopped
// are started again within about 2 s: one agent listing over the
// instance's socket, no program started while its socket file is there.
struct Keeper {
  panex::Flocket own;
  locks::Shared<Setup> setup;
  locks::Shared<panex::Size> size;
  // Starts watching the own instance's agents; called after the first
  // success only. Gives false when it couldn't, which ends the keeper.
  std::function<bool()> watch;
  clocks::Clock& clock = clocks::real();

  // Returns only when it sees the stop request (or `watch` failed).
  void run();
};

// The keeper of `serve`: runs a `Keeper` whose watcher of the own instance
// fills `inbox`.
void supervise(panex::Flocket own, locks::Shared<Setup> setup, locks::Shared<panex::Size> size,
               locks::Shared<inbox::Inbox> inbox);

}  // namespace vorn

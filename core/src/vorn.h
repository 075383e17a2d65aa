// The service's own pane-server instance: how it stands (`vorn::Setup`,
// shown by `setup.status`) and the keeper thread that keeps it up. The
// keeper itself comes with the pane-server client; until then it leaves
// the record at its first state.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "inbox.h"
#include "json/decode.h"
#include "sync.h"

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
  std::optional<Reason> reason;
  std::optional<std::string> note;
  bool retry = false;  // set by setup.retry, taken by the keeper
  bool stop = false;   // set by terminals.stop; the keeper ends
};

// {"message", "note", "reason", "state"}; the two requests are not sent.
nlohmann::json wire(const Setup& setup);

// The keeper's body; returns when it sees the stop request.
void supervise(locks::Shared<Setup> setup, locks::Shared<inbox::Inbox> inbox);

}  // namespace vorn

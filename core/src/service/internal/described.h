// How an inbox entry is described to the app on every listing: whether it
// needs the person, what the agent does or last said, whether it looks
// stuck, what it was last asked, its project and branch, its part of a
// split goal, and for an agent outside the pane servers where it runs.
// The rules are pure; what they read is gathered in the background
// (describing/describing.h), and `described` adds the standing-allowance
// keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "agent_view/agent_view.h"
#include "conductor/conductor.h"
#include "elsewhere/elsewhere.h"
#include "inbox/inbox.h"
#include "session/session.h"
#include "service/service.h"
#include "parts/kept.h"
#include "session/project.h"

namespace service {

using parts::Facts;

// Adds the description keys to the entry's own JSON object; `waited_ms`
// is how long it has waited by now, `now_ms` the wall clock in ms since
// the epoch.
void describe(const inbox::Entry& entry, const Facts& facts, std::uint64_t waited_ms, std::uint64_t now_ms,
              nlohmann::json& object);

// The entry's JSON object, waited `waited_ms` by now, with the description
// keys and the standing-allowance keys.
nlohmann::json described(Parts& service, const inbox::Entry& entry, std::uint64_t waited_ms, const Facts& facts);

}  // namespace service

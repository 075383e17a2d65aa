// How an inbox entry is described to the app on every listing: whether it
// needs the person, what the agent does or last said, whether it looks
// stuck, what it was last asked, its project and branch, its part of a
// split goal, and for an agent outside the pane servers where it runs.
// The rules are pure; `described` gathers what they
// read, one lock at a time, and adds the standing-allowance keys.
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
#include "session/project.h"

namespace service {

// What one description reads besides the entry itself.
struct Facts {
  std::optional<session::Summary> summary;
  bool talk_waits = false;                  // a message of this agent waits for the person
  std::optional<session::Project> project;  // none without a folder
  std::optional<std::string> branch;
  std::optional<agent_view::TaskWords> task;  // of the agent's newest task, when its summary has no request
  std::optional<conductor::Mark> mark;
  std::optional<elsewhere::Known> known;  // agents outside the pane servers only
};

// Adds the description keys to the entry's own JSON object; `now_ms` is
// the wall clock in ms since the epoch.
void describe(const inbox::Entry& entry, const Facts& facts, std::uint64_t now_ms, nlohmann::json& object);

// The entry's JSON object with the description keys and the
// standing-allowance keys, gathered one lock at a time.
nlohmann::json described(Parts& service, const inbox::Entry& entry);

}  // namespace service

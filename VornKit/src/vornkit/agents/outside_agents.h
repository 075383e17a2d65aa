// Agents that run in a terminal outside the pane servers: the words the
// views show for them and which of them can move into the service's own
// terminals; and the state of Claude Code's permission hook. Pure.
#pragma once

#include "vornshared/codable/reply_decode.h"
#include "vornshared/models/entry.h"

#include <optional>
#include <string>

namespace VornKit {

namespace Elsewhere {

bool runsElsewhere(const VornShared::Entry& entry);
// Only Claude Code and Codex agents move in.
bool canMoveIn(const VornShared::Entry& entry);
std::string tag(const VornShared::Entry& entry);
std::string waiting(const VornShared::Entry& entry);
std::string answerThere(const VornShared::Entry& entry);
std::string note(const VornShared::Entry& entry);

}  // namespace Elsewhere

// The reply of "hooks.status", "hooks.install" and "hooks.remove".
struct HookStatus {
  bool installed = false;
  std::optional<std::string> path;  // the settings file looked in
  bool operator==(const HookStatus&) const = default;
};

inline auto json_record(const HookStatus*) {
  return json::record("HookStatus", json::required("installed", &HookStatus::installed),
                      json::field("path", &HookStatus::path));
}

}  // namespace VornKit

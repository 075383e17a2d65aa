// Agents running outside the pane server. Only the start of their watcher
// and the lookup of what it knows exist so far: it starts nothing and
// knows no agent.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "inbox/inbox.h"
#include "sync/sync.h"

namespace elsewhere {

inline void watch_forever(locks::Shared<inbox::Inbox>) {}

// What the watcher knows of an outside agent.
struct Known {
  std::optional<std::string> app;          // the terminal app it runs in ("iTerm")
  std::optional<std::string> title;        // the name its session carries
  std::optional<std::string> waiting_for;  // what it waits for, while it waits
};

// By the pane id of the agent's inbox entry ("elsewhere lock").
inline std::optional<Known> lookup(std::string_view) { return std::nullopt; }

}  // namespace elsewhere

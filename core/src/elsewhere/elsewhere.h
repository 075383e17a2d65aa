// Not built yet: agents running outside the pane servers. Built code looks
// up what their watcher knows of one; it knows no agent.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace elsewhere {

// What the watcher knows of an outside agent.
struct Known {
  std::optional<std::string> app;          // the terminal app it runs in ("iTerm")
  std::optional<std::string> title;        // the name its session carries
  std::optional<std::string> waiting_for;  // what it waits for, while it waits
};

// By the pane id of the agent's inbox entry ("elsewhere lock").
inline std::optional<Known> lookup(std::string_view) { return std::nullopt; }

}  // namespace elsewhere

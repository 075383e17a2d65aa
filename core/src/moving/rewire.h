// Restarting agents where the service serves them fully: the shell
// commands running under an agent's process, and restarting an agent of
// the service's own instance with the talk tools.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "base/clock/clock.h"
#include "inbox/inbox.h"
#include "panex/flockets.h"
#include "panex/launcher.h"

namespace moving {

// The command lines of the process's direct children that run a Claude
// Code shell command ("/.claude/shell-snapshots/"); empty when there are
// none or they can't be listed.
std::vector<std::string> commands_running_under(std::uint32_t pid);

enum class Rewired { restarted, has_the_tools, busy };

// Whether an agent's command-line arguments already carry the talk tools.
using HasTools = std::function<bool(const std::vector<std::string>& argv)>;

// Ends the agent of `entry` (of the service's own instance) and starts it
// again in its pane under its name, with its conversation when something
// was said in it; the failure is a phrase for a log line.
std::expected<Rewired, std::string> rewire(const panex::Flockets& flockets, panex::Launcher& launcher,
                                           const inbox::Entry& entry, const HasTools& has_tools,
                                           clocks::Clock& clock = clocks::real());

}  // namespace moving

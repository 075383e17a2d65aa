// Giving the talk tools to agents of the service's own terminals that were
// started without them (before the service ran, or with talking off): every
// 5 seconds, each idle or finished Claude Code, Codex or OpenCode agent that
// holds no talk token and doesn't need the person is restarted into its
// session with the tools, once per run of the service.
//
// The loop takes "tokens lock" and then "inbox lock", each alone, and holds
// no lock while it restarts an agent.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "moving/rewire.h"
#include "parts/parts.h"
#include "sync/sync.h"
#include "talk/wire.h"

namespace talk_tools {

// What the loop did for one agent: the log line, and whether its target
// stays in `tried` (an agent left running for a command is tried again).
std::string note_rewired(std::set<std::string>& tried, const std::string& target,
                         const std::expected<moving::Rewired, std::string>& outcome);

// One pass: the log lines of the agents it handled, in inbox order. Nothing
// when settings.json turns talking off.
std::vector<std::string> give_tools_once(parts::Parts& service, locks::Named<talk::Tokens>& tokens,
                                         std::set<std::string>& tried);

// Starts the loop on a thread of its own; it runs until the process ends.
void give_tools_to_running_agents(parts::Parts& service, locks::Shared<talk::Tokens> tokens);

}  // namespace talk_tools

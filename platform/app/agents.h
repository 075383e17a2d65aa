// The agents, typed or on a key: an agent's page (its conversation laid
// out as the chat view lays it out, or its terminal screen as text, under
// its header in its colour), typing into an agent, its suggested next
// steps, moving an agent that runs elsewhere into Vorn, the agents'
// programs (installing, signing in, the tools found) and Claude Code's
// permission hook; and the first run of a freshly installed agent, told
// once. Lives on the main queue with the model.
#pragma once

#include "command.h"

#include <span>

namespace VornApp {

// The agents' rows of the command table.
std::span<const Command> agentCommands();
// Tells a fresh agent's first run once, naming the command that opens its page; keep the result.
VornShared::Subscription watchFirstRun(VornKit::AppModel& model);
// Tells once of each agent that starts waiting for a typed reply; keep the result.
VornShared::Subscription watchReplies(VornKit::AppModel& model);

}  // namespace VornApp

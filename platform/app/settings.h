// The service's settings and the person's standing choices, typed: the
// settings as the service keeps them, changing one, the agents' talk
// settings, what quitting does with running agents, the app's language,
// and today's spend. Lives on the main queue with the model.
#pragma once

#include "command.h"

#include <span>

namespace VornApp {

// The settings' rows of the command table.
std::span<const Command> settingsCommands();
// "q" and its answers: quits at once when nothing runs that the service
// would leave behind or the person chose before; else puts the quit
// question. `choice` "keep" or "stop" answers it, `always` "always" keeps
// that answer for every later quit.
void quitAsked(Commands& commands, const std::string& choice, const std::string& always);

}  // namespace VornApp

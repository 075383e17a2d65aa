// The commands on what the app watches for the person: today's token spend
// and its daily limit, set from the offered values or cleared; and agents
// editing the same files: the overlaps listed, one agent asked to wait
// with the words the service prepared, a warning hidden.
#pragma once

#include "command.h"

#include <span>

namespace VornApp {

std::span<const Command> watchingCommands();

}  // namespace VornApp

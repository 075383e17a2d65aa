// The inbox rows' own actions, typed or on a key: clearing finished rows
// from view, giving an agent a standing allowance for this session,
// allowing every waiting read in one step and taking an allowance back.
// Lives on the main queue with the model.
#pragma once

#include "command.h"

#include <optional>
#include <span>
#include <string>

namespace VornApp {

// The row's rows of the command table.
std::span<const Command> rowCommands();

}  // namespace VornApp

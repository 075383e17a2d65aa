// The review commands: comments on lines of a task's diffs, taken back,
// listed and sent together to the task's agent, and the open comment
// stopped. The comments themselves live in the app model.
#pragma once

#include "command.h"

#include <span>

namespace VornApp {

std::span<const Command> reviewCommands();

}  // namespace VornApp

// The commit and pull-request commands: a finished task's commit as the
// service proposes it, shaped by ticking files and rewording it before it
// is made, and a pull request previewed and opened. The draft of each task
// is the tasks model's, kept between commands; lives on the main queue with the model.
#pragma once

#include "command.h"

#include <span>

namespace VornApp {

std::span<const Command> commitCommands();

}  // namespace VornApp

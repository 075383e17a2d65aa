// The diagnostics report, typed: made from what the model and this machine
// know, with every name and path scrubbed, shown as a page and, when a
// file is named, written there to paste elsewhere. Lives on the main queue
// with the model.
#pragma once

#include "command.h"

#include <span>

namespace VornApp {

// The diagnostics' rows of the command table.
std::span<const Command> diagnosticsCommands();

}  // namespace VornApp

// The service and its pane server, typed: the supervisor's state of Vorn's
// service right now, whether a usable pane server is here (the person's
// own on the search path, or Vorn's copy in the data folder) and
// installing the pinned release as Vorn's copy when none is. The checks
// and the install run off the main queue; their words come back to it.
#pragma once

#include "command.h"

#include <span>

namespace VornApp {

// The service's and pane server's rows of the command table.
std::span<const Command> paneServerCommands();

}  // namespace VornApp

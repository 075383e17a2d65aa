// Moving an agent that runs outside the pane servers into the service's
// own terminals: wait until it is free (at most four hours), open a
// workspace in its folder, resume the same conversation there, then end
// the old process when that is safe, or tell the person to close it.
// Progress and the outcome go only to the list of moves ("moves lock"),
// which the app polls; "inbox lock" is taken only for each look at the
// agent's entry, never while it sleeps or drives the pane server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "elsewhere/scan.h"
#include "parts/parts.h"

namespace moving::elsewhere_move {

// Runs on the caller's thread until the move's final report. `sources`
// gives the fresh looks at the old process.
void run(parts::Parts service, const std::string& target, elsewhere::Sources& sources);

// Nothing when the old copy may be ended: it is idle in a known terminal
// app, straight under a shell, with nothing running under it. Else the
// message to report.
std::optional<std::string> why_not_end(const std::optional<std::string>& place,
                                       const std::optional<std::string>& parent, bool idle, std::size_t running);
std::string close_it(const std::optional<std::string>& place);

}  // namespace moving::elsewhere_move

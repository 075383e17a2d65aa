// The processes in the foreground of an agent's pane, for finding its
// session. A session is found again every 3 s per pane, and each time the
// pane server was asked what runs there, though the agent's process nearly
// always still does: the last answer for a pane is kept while every process
// in it still runs with the same start and the first is still its
// terminal's foreground group (both read from /proc/<pid>/stat), and asked
// for again otherwise. A process without a terminal never keeps an answer.
// Kept for the whole process per pane-server session and pane, under a lock
// of its own held only to look up or store one answer.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "panex/error.h"
#include "panex/flocket.h"
#include "panex/records.h"

namespace session {

std::expected<std::vector<panex::ForegroundProcess>, panex::Error> foreground_processes(const panex::Flocket& flocket,
                                                                                        const std::string& pane);

}  // namespace session

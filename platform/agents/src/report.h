// Telling the pane server what state the agent is in, the way an agent
// that knows its own state would: one request on the server's socket.
#pragma once

#include <string>

namespace fixture {

// Reports to the pane named by $PANEX_PANE_ID on the socket $PANEX_SOCKET;
// does nothing outside a pane. Waits for the server's answer, so that the
// report has landed when this returns. False when it couldn't be sent.
bool report_state(const std::string& source, const std::string& kind, const std::string& state);

}  // namespace fixture

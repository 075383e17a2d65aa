// The agent socket through which agents' MCP servers reach the talk book.
// Its path is fixed here; the listener comes with agent messaging and
// returns at once until then.
#pragma once

#include <expected>
#include <string>

#include "inbox/inbox.h"
#include "sync/sync.h"
#include "talk/talk.h"

namespace agent_api {

// $VORN_AGENT_SOCKET when set and not empty, else the app socket's path
// with its file name replaced by "wendle-agents", the suffix and ".sock".
std::string socket_path();

class AgentApi {
 public:
  // Binds the agent socket and serves it; returns only with the system
  // error of binding or of the mode change.
  static std::expected<void, std::string> listen(locks::Shared<talk::Talk> talk, locks::Shared<talk::Tokens> tokens,
                                                 locks::Shared<inbox::Inbox> inbox);
};

}  // namespace agent_api

// The agent socket through which agents' MCP servers reach the talk book:
// its path. Not built yet: the listener, which comes with agent messaging.
#pragma once

#include <expected>
#include <string>

namespace agent_api {

// $VORN_AGENT_SOCKET when set and not empty, else the app socket's path
// with its file name replaced by "wendle-agents", the suffix and ".sock".
std::expected<std::string, std::string> socket_path();

}  // namespace agent_api

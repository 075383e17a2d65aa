// `wendle mcp --agent-file <path>`: an agent's MCP server. Not built yet.
#pragma once

#include <optional>
#include <string>

namespace mcp {

// Serves MCP on standard input and output; the failure text, if any.
std::optional<std::string> run(const std::string& agent_file);

}  // namespace mcp

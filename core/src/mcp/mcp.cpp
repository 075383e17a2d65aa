#include "mcp/mcp.h"

namespace mcp {

std::optional<std::string> run(const std::string&) { return "This build of wendle can't serve MCP yet."; }

}  // namespace mcp

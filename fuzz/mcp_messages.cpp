// `wendle mcp`'s readers of outside lines: a JSON-RPC message from the
// agent's program, the edges of one too long to hold, and a reply line from
// the agent socket.
#include <cstddef>
#include <cstdint>
#include <string>

#include "mcp/mcp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  mcp::Core core;
  (void)mcp::handle(line, core,
                    [&](mcp::Core&, std::string_view, const nlohmann::json&) { return mcp::result_of(line); });
  (void)mcp::id_of({std::string(line), std::string(line)});
  (void)mcp::id_of({std::string(line.substr(0, size / 2)), std::string(line.substr(size / 2))});
  return 0;
}

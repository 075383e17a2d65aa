// A permission-hook request line as a client may send it to the hook
// socket: the request read, the question made of it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "claude_hook/claude_hook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  auto input = claude_hook::wait::hook_input(line);
  if (input) (void)claude_hook::wait::question_for(*input);
  (void)claude_hook::wait::socket_path_beside(line);
  return 0;
}

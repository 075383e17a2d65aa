// The service's readers of what the agents' programs and the set-up jobs'
// terminals print: done markers, sign-in links, Claude Code's status,
// OpenCode's provider lists and lsof's field output.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "setup_agents/setup_agents.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)setup_agents::exit_status(text, static_cast<std::uint32_t>(size % 4));
  (void)setup_agents::link_on_screen(text);
  (void)setup_agents::claude_status(text);
  (void)setup_agents::opencode_count(1, text);
  (void)setup_agents::opencode_count(2, text);
  (void)setup_agents::largest_written(text);
  (void)setup_agents::version_in(text);
  return 0;
}

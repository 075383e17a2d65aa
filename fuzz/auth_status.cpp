// What the agents' programs print when asked whether they are signed in
// ("auth status", "login status"), read as each reader of it reads it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "providers/providers.h"
#include "setup_agents/setup_agents.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view output(reinterpret_cast<const char*>(data), size);
  (void)providers::to_json(providers::claude_status(output)).dump();
  (void)providers::to_json(providers::codex_status(output)).dump();
  (void)setup_agents::claude_status(output);
  return 0;
}

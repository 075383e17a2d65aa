// The whole-record readers of the agents' usage: an OpenCode export, and
// Mistral Vibe's state records (the input's lines, each parsed as one).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "spend/logs/logs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto exported = spend::logs::parse(text)) (void)spend::logs::opencode(*exported);
  std::vector<nlohmann::json> states;
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    if (auto state = spend::logs::parse(rest.substr(0, nl))) states.push_back(std::move(*state));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  (void)spend::logs::vibe(states, "m");
  return 0;
}

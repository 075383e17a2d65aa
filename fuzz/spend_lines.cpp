// The line readers of the agents' usage logs (Claude Code, Codex, Grok):
// each line of the input goes to all three, Codex carrying its totals from
// line to line as it does over a rollout file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "spend/logs/logs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  spend::logs::Codex codex;
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    const std::string_view line = rest.substr(0, nl);
    (void)spend::logs::claude(line);
    (void)codex.line(line);
    (void)spend::logs::grok(line);
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return 0;
}

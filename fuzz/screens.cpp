// A pane's screen, read by each agent kind's parser: the first byte picks
// the kind, the rest is the screen. No exception, no unbounded work.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "question/parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static constexpr std::array<std::string_view, 5> kKinds = {"claude", "codex", "vibe", "opencode", "grok"};
  std::string_view screen(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto question = question::parse_for(kKinds[data[0] % kKinds.size()], screen);
  if (question)
    for (const auto& choice : question->choices) (void)question->keys_for(choice.key);
  return 0;
}

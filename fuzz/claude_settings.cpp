// Claude Code's settings.json as a person or a program may have written
// it: looking for the hook, adding it and taking it out again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "claude_hook/claude_hook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  (void)claude_hook::installed(text);
  (void)claude_hook::elements(text);
  if (auto object = claude_hook::ordered::read(text)) (void)claude_hook::object(*object, 0);
  auto added = claude_hook::add(text, claude_hook::command("/w/wendle", "/run/h.sock"));
  if (added && !claude_hook::installed(*added)) __builtin_trap();
  if (added) (void)claude_hook::remove(*added);
  (void)claude_hook::remove(text);
  return 0;
}

// What the delivery loop reads from outside: an agent's screen (the gate
// and its draft detectors, for every kind) and its transcript (the watch
// after a question, the shell commands in it).
#include <cstddef>
#include <cstdint>
#include <string>

#include "talk/deliver.h"
#include "text/ansi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string plain = text::strip_ansi(bytes);
  for (const char* kind : {"claude", "codex", "opencode", "vibe", "grok"})
    (void)talk::can_deliver_to(kind, plain, bytes);
  (void)talk::dim_after(bytes, "\u276F");
  (void)talk::scan_turn(bytes, "t1");
  (void)talk::changes(bytes);
  return 0;
}

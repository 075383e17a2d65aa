// The transcript feed over arbitrary bytes: Claude Code, Codex and Grok
// lines, split into two feeds at the first byte's value, then the summary.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "session/sessions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = size ? data[0] % (size + 1) : 0;
  session::Transcript t;
  t.feed(bytes.substr(0, cut));
  t.feed(bytes.substr(cut));
  t.feed("\n");
  (void)session::summarize(t, "/nowhere/t.jsonl", 0);
  (void)session::ends_asking(bytes);
  (void)session::patch_files(bytes);
  (void)session::codex_tool("exec", bytes);
  return 0;
}

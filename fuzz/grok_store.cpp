// Grok's session files as an agent may leave them: the input's parts,
// split at NUL bytes, are a session's updates.jsonl, its summary.json and
// the home's active_sessions.json; the session finder, every reader of a
// session folder and the conversation built from its log go over them.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "scratch.h"
#include "session/grok.h"
#include "session/sessions.h"

namespace {

namespace fs = std::filesystem;

const fs::path& home() {
  static const fs::path path = [] {
    fs::create_directories(fuzz_support::scratch() / "sessions" / "2025-11" / "0a1b-2c");
    return fuzz_support::scratch();
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz_support::parts(data, size, 3);
  const fs::path folder = home() / "sessions" / "2025-11" / "0a1b-2c";
  fuzz_support::put(folder / "updates.jsonl", parts[0]);
  fuzz_support::put(folder / "summary.json", parts[1]);
  fuzz_support::put(home() / "active_sessions.json", parts[2]);

  (void)grok::session::session_of_pid(home(), 77);
  (void)grok::session::said_anything(folder);
  for (const auto& call : grok::session::completed_calls(folder)) {
    (void)grok::session::chat_tool(call.title, call.input);
  }
  (void)grok::session::summary(folder);
  (void)grok::session::title(folder);
  (void)grok::session::working_directory(folder);
  session::Sessions sessions;
  if (const session::Transcript* read = sessions.read(folder / "updates.jsonl"))
    (void)session::summarize(*read, folder / "updates.jsonl", 0);
  return 0;
}

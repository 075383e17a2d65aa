// Grok's session files as an agent may leave them: the input's parts,
// split at NUL bytes, are a session's updates.jsonl, its summary.json and
// the home's active_sessions.json; the session finder, every reader of a
// session folder and the conversation built from its log go over them.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "session/grok.h"
#include "session/sessions.h"

namespace {

namespace fs = std::filesystem;

const fs::path& home() {
  static const fs::path path = [] {
    std::string d = (fs::temp_directory_path() / "grok-store-fuzz-XXXXXX").string();
    const fs::path made(mkdtemp(d.data()));
    fs::create_directories(made / "sessions" / "2025-11" / "0a1b-2c");
    return made;
  }();
  return path;
}

void put(const fs::path& at, std::string_view bytes) {
  std::ofstream(at, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string_view> parts;
  for (std::string_view rest(reinterpret_cast<const char*>(data), size);;) {
    const auto nul = rest.find('\0');
    parts.push_back(rest.substr(0, nul));
    if (nul == std::string_view::npos) break;
    rest.remove_prefix(nul + 1);
  }
  parts.resize(3);
  const fs::path folder = home() / "sessions" / "2025-11" / "0a1b-2c";
  put(folder / "updates.jsonl", parts[0]);
  put(folder / "summary.json", parts[1]);
  put(home() / "active_sessions.json", parts[2]);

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

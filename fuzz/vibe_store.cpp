// Mistral Vibe's session store as an agent may leave it: the input's
// parts, split at NUL bytes, are the generation's manifest, the chunk
// "ab12", the journal segment "3", meta.json, the projection state and
// CURRENT (a valid one when the input has no sixth part); every reader of
// the store and the conversation built from it go over them.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "session/sessions.h"
#include "session/vibe.h"

namespace {

namespace fs = std::filesystem;

const fs::path& store() {
  static const fs::path path = [] {
    std::string d = (fs::temp_directory_path() / "vibe-store-fuzz-XXXXXX").string();
    const fs::path made(mkdtemp(d.data()));
    for (const char* sub : {"generations/7", "chunks", "journal"}) fs::create_directories(made / sub);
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
  parts.resize(6);
  const fs::path& at = store();
  put(at / "generations/7/manifest.json", parts[0]);
  put(at / "chunks/ab12.json", parts[1]);
  put(at / "journal/3.jsonl", parts[2]);
  put(at / "meta.json", parts[3]);
  put(at / "generations/7/projection-state.json", parts[4]);
  put(at / "CURRENT", !parts[5].empty() ? parts[5]
                                        : R"({"store_format":"mistral.vibe.unified-session-store/v1",)"
                                          R"("store_format_minor":10,"generation":"7"})");

  if (auto entries = vibe::session::entries(at))
    for (const auto& entry : *entries) {
      (void)vibe::session::message_text(entry);
      if (auto call = vibe::session::call(entry)) (void)vibe::session::chat_tool(*call);
    }
  (void)vibe::session::states(at);
  (void)vibe::session::stamp(at);
  (void)vibe::session::working_directory(at);
  (void)vibe::session::model(at);
  (void)vibe::session::title(at);
  session::Sessions sessions;
  if (const session::Transcript* read = sessions.read(at)) (void)session::summarize(*read, at, 0);
  return 0;
}

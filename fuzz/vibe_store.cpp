// Mistral Vibe's session store as an agent may leave it: the input's
// parts, split at NUL bytes, are the generation's manifest, the chunk
// "ab12", the journal segment "3", meta.json, the projection state and
// CURRENT (a valid one when the input has no sixth part); every reader of
// the store and the conversation built from it go over them.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "scratch.h"
#include "session/sessions.h"
#include "session/vibe.h"

namespace {

namespace fs = std::filesystem;

const fs::path& store() {
  static const fs::path path = [] {
    const fs::path& made = fuzz_support::scratch();
    for (const char* sub : {"generations/7", "chunks", "journal"}) fs::create_directories(made / sub);
    return made;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz_support::parts(data, size, 6);
  const fs::path& at = store();
  fuzz_support::put(at / "generations/7/manifest.json", parts[0]);
  fuzz_support::put(at / "chunks/ab12.json", parts[1]);
  fuzz_support::put(at / "journal/3.jsonl", parts[2]);
  fuzz_support::put(at / "meta.json", parts[3]);
  fuzz_support::put(at / "generations/7/projection-state.json", parts[4]);
  fuzz_support::put(at / "CURRENT", !parts[5].empty() ? parts[5]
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

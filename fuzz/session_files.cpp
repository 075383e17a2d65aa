// The readers of agents' single session files and command outputs over
// arbitrary bytes: Claude Code's session file (both records), OpenCode's
// listing and export, and the time and version texts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "elsewhere/claude_session.h"
#include "base/json/read.h"
#include "session/opencode.h"
#include "session/locate.h"
#include "stuck/stuck.h"
#include "session/vibe.h"
#include "setup_agents/setup_agents.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)session::read_session_file(bytes);
  (void)elsewhere::read_claude_session(bytes);
  (void)opencode::session::parse_listing(bytes);
  (void)setup_agents::opencode_major_in(bytes);
  (void)opencode::session::parse_etime(bytes);
  (void)stuck::epoch_ms(bytes);
  (void)session::open_files(bytes);
  (void)vibe::session::child_ids(bytes);
  if (auto value = json::parse(bytes, json::Duplicates::last_wins)) {
    if (auto conversation = opencode::session::normalize(*value)) (void)opencode::session::done_in(*conversation);
    (void)vibe::session::call(*value);
  }
  return 0;
}

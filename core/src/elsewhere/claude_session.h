// The record of a Claude Code session file as the watcher of agents
// outside the pane server reads it: one file per running Claude Code
// process in "sessions" under Claude Code's home.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/decode.h"

namespace elsewhere {

struct ClaudeSession {
  std::uint32_t pid = 0;
  std::string sessionId;
  std::string cwd;
  std::optional<std::string> procStart;
  std::optional<std::string> status;      // "busy", "idle", "waiting"
  std::optional<std::string> waitingFor;  // kept only while waiting
  std::optional<std::string> kind;        // only none or "interactive" is taken
  std::optional<std::string> name;
  std::optional<std::string> nameSource;
};
inline auto json_record(const ClaudeSession*) {
  return json::record("ClaudeSession", json::required("pid", &ClaudeSession::pid),
                      json::required("sessionId", &ClaudeSession::sessionId),
                      json::required("cwd", &ClaudeSession::cwd), json::field("procStart", &ClaudeSession::procStart),
                      json::field("status", &ClaudeSession::status),
                      json::field("waitingFor", &ClaudeSession::waitingFor), json::field("kind", &ClaudeSession::kind),
                      json::field("name", &ClaudeSession::name), json::field("nameSource", &ClaudeSession::nameSource));
}

// The file's whole text as the record; a failure when it isn't one JSON
// object of that shape (a key given twice included).
std::expected<ClaudeSession, std::string> read_claude_session(std::string_view text);

// Whether the session is of a kind that is taken (none or "interactive").
bool interactive(const ClaudeSession& session);

// The name it carries: trimmed, cut to 80 characters, not empty, and
// given by the person or a peer (or by nobody in particular).
std::optional<std::string> shown_name(const ClaudeSession& session);

}  // namespace elsewhere

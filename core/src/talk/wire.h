// Giving an agent the six talk tools: a fresh token, its agent file in the
// data folder's `mcp` folder, the token in the tokens table, the agent
// kind's MCP configuration, and the words its command line gets. The tokens
// table ("tokens lock") names the caller on the agent socket; it is rebuilt
// from the agent files at start, so agents wired by an earlier run keep
// working. The helper executable is a copy of `wendle` in the data folder's
// `bin`, so the configurations never point at where the app happened to
// start it from.
//
//   talk::Wiring wiring{talk::dir(), socket, talk::helper_exe(talk::dir()), tokens};
//   auto words = wiring.args("ada", "claude");  // {"--mcp-config", ".../ada.json", "--allowedTools", ...}
#pragma once

#include <array>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/json/decode.h"
#include "sync/sync.h"

namespace talk {

// The six talk tools, in the order every list of them follows.
inline constexpr std::array<std::string_view, 6> kTools{"list_agents",    "ask_agent", "reply",
                                                        "check_messages", "post_note", "read_notes"};

// 64 lowercase hexadecimal digits of 32 bytes from /dev/urandom.
std::expected<std::string, std::error_code> random_secret();

// The tools as Claude Code names them, "mcp__vorn__list_agents,...".
std::string allowed_tools();

// What an agent's MCP server reads at start: who it is, its token and
// where the agent socket is.
struct AgentFile {
  std::string agent;
  std::string token;
  std::string socket;
};
inline auto json_record(const AgentFile*) {
  return json::record("AgentFile", json::required("agent", &AgentFile::agent),
                      json::required("token", &AgentFile::token), json::required("socket", &AgentFile::socket));
}
std::string agent_file_text(const AgentFile& file);
std::expected<AgentFile, std::string> agent_file_from(std::string_view text);

// Token to agent name.
class Tokens {
 public:
  // From the readable agent files of `<data>/mcp`.
  static Tokens load(const std::filesystem::path& data);
  // Compares every stored token of the same length in full, so the time
  // taken doesn't tell where a guess first went wrong.
  std::optional<std::string> agent(std::string_view token) const;
  std::vector<std::string> wired() const;
  // Replaces whatever token the name held.
  void insert(std::string token, std::string name);

 private:
  std::map<std::string, std::string> names_;  // token to name
};

// `<data>/bin/wendle`, refreshed from the running executable when it
// differs; the running executable's own path when the copy can't be made,
// and "wendle" when that can't be found.
std::filesystem::path helper_exe(const std::filesystem::path& data);
// The same for the executable at `running`.
std::filesystem::path helper_exe(const std::filesystem::path& data, const std::filesystem::path& running);

// One plain path component: ASCII letters, digits, ".", "-" and "_", not
// starting with ".", 1 to 100 bytes. Only such names become file names.
bool wireable(std::string_view name);

// The talk words for an agent of kind `kind` ("claude", "codex",
// "opencode"; any other kind gets an agent file and a token but no words).
std::expected<std::vector<std::string>, std::error_code> wire(const std::filesystem::path& data,
                                                              locks::Named<Tokens>& tokens, const std::string& name,
                                                              std::string_view kind, const std::string& socket,
                                                              const std::filesystem::path& helper);

// What the launcher holds to wire the agents it starts.
struct Wiring {
  std::filesystem::path data;
  std::string socket;
  std::filesystem::path helper;
  locks::Shared<Tokens> tokens;

  std::expected<std::vector<std::string>, std::error_code> args(const std::string& name, std::string_view kind) const {
    return wire(data, *tokens, name, kind, socket, helper);
  }
};

}  // namespace talk

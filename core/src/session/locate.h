// Which session belongs to an agent running in a pane: from the pane's
// foreground processes to each kind's own files. Gives where the
// conversation lives (a transcript file, a Mistral Vibe store folder, or
// for OpenCode a pseudo path "opencode-session/<id>"), or a `Running`
// record for moving and resuming the agent. Failures are short lower-case
// phrases that callers put after the agent's name. Writes nothing; runs
// `lsof`, `pgrep`, OpenCode's command and, where /proc isn't there, `ps`,
// with time limits.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/env/env.h"
#include "base/json/decode.h"
#include "panex/flocket.h"
#include "panex/records.h"

namespace session {

using Phrase = std::string;

struct Running {
  std::string id;
  std::vector<std::string> argv;  // empty for OpenCode, Mistral Vibe and Grok
  std::uint32_t pid = 0;
  bool said = false;  // something was said in the conversation already
};

// Claude Code's per-process session file "<home>/sessions/<pid>.json".
struct SessionFile {
  std::string sessionId;
  std::string cwd;
  std::optional<std::string> procStart;
};
inline auto json_record(const SessionFile*) {
  return json::record("SessionFile", json::required("sessionId", &SessionFile::sessionId),
                      json::required("cwd", &SessionFile::cwd), json::field("procStart", &SessionFile::procStart));
}
// The file's whole text as the record; a failure when it isn't one JSON
// object of that shape.
std::expected<SessionFile, std::string> read_session_file(std::string_view text);

// What `running` found of a Claude Code agent.
struct ClaudeFound {
  std::vector<std::string> argv;
  std::uint32_t pid = 0;
  std::filesystem::path transcript;
};

std::optional<std::filesystem::path> claude_home(const ::env::Env& env = ::env::process());
std::optional<std::filesystem::path> codex_sessions(const ::env::Env& env = ::env::process());
// Claude Code's project folder name: ASCII letters and digits kept, every
// other character one "-".
std::string project_folder(std::string_view cwd);

// The process's start as /proc/<pid>/stat's 22nd field; none where that
// file can't be read (macOS).
std::optional<std::string> process_start(std::uint32_t pid);
// The process's start as `ps -o lstart=` words in UTC (from /proc where it
// is there); none when neither says.
std::optional<std::string> process_lstart(std::uint32_t pid);
// Whether a session file's "procStart" is that of the process, in either
// form, word by word.
bool same_start(std::string_view written, std::uint32_t pid);

// The first of the pane's foreground processes that is `program`, else
// "no {name} process runs in its pane".
std::expected<panex::ForegroundProcess, Phrase> foreground(const panex::Flocket& flocket, const std::string& pane,
                                                           std::string_view program, std::string_view name);

std::expected<ClaudeFound, Phrase> running(const panex::Flocket& flocket, const std::string& pane,
                                           const std::optional<std::string>& folder,
                                           const ::env::Env& env = ::env::process());
// The step of `running` after the process is found.
std::expected<ClaudeFound, Phrase> running_process(const panex::ForegroundProcess& process,
                                                   const std::optional<std::string>& folder,
                                                   const ::env::Env& env = ::env::process());
std::expected<Running, Phrase> running_in(const panex::Flocket& flocket, const std::string& pane,
                                          const std::optional<std::string>& folder);
// Whether the Claude Code transcript holds a user or assistant line.
bool claude_said(const std::filesystem::path& transcript);

std::expected<std::filesystem::path, Phrase> codex_session(const panex::Flocket& flocket, const std::string& pane,
                                                           const ::env::Env& env = ::env::process());
bool in_codex_sessions(const std::filesystem::path& sessions, const std::filesystem::path& file);
// The open files in `lsof -Fn` output, in order.
std::vector<std::string> open_files(std::string_view lsof_output);
std::expected<Running, Phrase> running_codex(const panex::Flocket& flocket, const std::string& pane,
                                             const ::env::Env& env = ::env::process());
// The session id at the end of a rollout file's name.
std::expected<std::string, Phrase> codex_id(const std::filesystem::path& rollout);

std::expected<std::filesystem::path, Phrase> opencode_session(const panex::Flocket& flocket, const std::string& pane,
                                                              const std::optional<std::string>& folder,
                                                              const ::env::Env& env = ::env::process());
std::expected<Running, Phrase> running_opencode(const panex::Flocket& flocket, const std::string& pane,
                                                const std::optional<std::string>& folder);

std::expected<std::filesystem::path, Phrase> vibe_session(const panex::Flocket& flocket, const std::string& pane,
                                                          const ::env::Env& env = ::env::process());
std::expected<Running, Phrase> running_vibe(const panex::Flocket& flocket, const std::string& pane);

std::expected<std::filesystem::path, Phrase> grok_session(const panex::Flocket& flocket, const std::string& pane,
                                                          const ::env::Env& env = ::env::process());
std::expected<Running, Phrase> running_grok(const panex::Flocket& flocket, const std::string& pane);

}  // namespace session

/*
 * Finds the Grok conversation of a pane and reads facts from its folder. The path runs from the
 * pane to its foreground process, from that pid through active_sessions.json to a session id, and
 * from the id to a folder below "sessions". The other readers take that folder: updates.jsonl
 * tells which calls completed and whether the user spoke, summary.json gives the title and working
 * directory. A file that can't be read or parsed ends as none, false, an empty list or an error
 * phrase.
 */
#include "session/grok.h"
#include "session/foreground.h"

#include <algorithm>
#include <system_error>

#include "base/json/read.h"
#include "panex/verbs.h"
#include "text/text.h"
#include "session/files.h"
#include "session/locate.h"
#include "session/walk.h"

namespace grok::session {
namespace {

namespace walk = ::session::walk;
namespace files = ::session::files;
using nlohmann::json;
namespace fs = std::filesystem;

// None stands both for a file that can't be read and for one that isn't JSON, so callers can't
// tell the two apart.
std::optional<json> read_json(const fs::path& path) {
  auto bytes = files::read(path);
  if (!bytes) return std::nullopt;
  auto value = ::json::parse(*bytes, ::json::Duplicates::last_wins);
  if (!value) return std::nullopt;
  return std::move(*value);
}

// Calls `take` with each record of the log that parses as JSON.
template <class Take>
void each_record(const fs::path& folder, Take take) {
  auto bytes = files::read(folder / "updates.jsonl");
  if (!bytes) return;
  std::string_view rest = *bytes;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // A last line without a newline is still tried. If it is only half written it fails to parse
    // and is skipped, and a later call reads it whole.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (auto record = ::json::parse(line, ::json::Duplicates::last_wins)) take(*record);
  }
}

}  // namespace

std::expected<std::uint32_t, std::string> pid_in(const panex::Flocket& flocket, const std::string& pane) {
  auto found = ::session::foreground(flocket, pane, "grok", "Grok");
  if (!found) return std::unexpected(found.error());
  return found->pid;
}

std::expected<Located, std::string> session_of(const fs::path& home, const panex::Flocket& flocket,
                                               const std::string& pane) {
  auto pid = pid_in(flocket, pane);
  if (!pid) return std::unexpected(pid.error());
  return session_of_pid(home, *pid);
}

// Picks the newest open session of the process, checks its id, then looks for the folder with that
// name.
std::expected<Located, std::string> session_of_pid(const fs::path& home, std::uint32_t pid) {
  auto bytes = files::read(home / "active_sessions.json");
  if (!bytes) return std::unexpected("Grok has no open conversation yet");
  auto list = ::json::parse(*bytes, ::json::Duplicates::last_wins);
  if (!list || !list->is_array()) return std::unexpected("its Grok conversation couldn't be found");
  // Points into the parsed list, which must stay unchanged until the id has been read from it.
  const json* newest = nullptr;
  std::string newest_at;
  for (const auto& entry : *list) {
    // An entry without a pid gives an empty optional, which never equals one that holds a value.
    if (walk::unsigned_at(entry, {"pid"}) != std::optional<std::uint64_t>(pid)) continue;
    std::string opened = walk::text_at(entry, {"opened_at"});
    // The times are compared as text. On a tie the later entry wins, and an entry without a time
    // loses to one that has it.
    if (!newest || opened >= newest_at) {
      newest = &entry;
      newest_at = std::move(opened);
    }
  }
  if (!newest) return std::unexpected("its Grok conversation couldn't be found");
  const std::string id = walk::text_at(*newest, {"session_id"});
  // The id comes from a file and is about to become a folder name, so its form is checked first.
  if (!files::hex_id(id)) return std::unexpected("its Grok conversation couldn't be found");
  std::error_code ec;
  // The folder level between "sessions" and the id isn't known here, so each one is tried and the
  // first that holds the id wins.
  for (fs::directory_iterator it(home / "sessions", ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path folder = it->path() / id;
    // A separate error code, so that a failed check of one folder doesn't end the loop, which
    // stops on ec.
    std::error_code is;
    if (fs::is_directory(folder, is)) return Located{.id = id, .pid = pid, .folder = folder};
  }
  return std::unexpected("its conversation hasn't been written yet");
}

// Searches the raw text without parsing it. The quotes are part of the search: within a JSON
// string they would be escaped, so a message that merely mentions the word doesn't match.
bool said_anything(const fs::path& folder) {
  auto bytes = files::read(folder / "updates.jsonl");
  return bytes && bytes->find("\"user_message_chunk\"") != std::string::npos;
}

// Joins each completed update to the start of its call by toolCallId, since the start holds the
// title and input and the update the time. The calls come in order of completion, and failed or
// unfinished ones are left out.
std::vector<Call> completed_calls(const fs::path& folder) {
  struct Started {
    std::string id, title;
    json input;
  };
  std::vector<Started> started;
  std::vector<Call> calls;
  each_record(folder, [&](const json& record) {
    const json* update = walk::at(record, {"params", "update"});
    if (!update) return;
    const std::string kind = walk::text_at(*update, {"sessionUpdate"});
    const std::string id = walk::text_at(*update, {"toolCallId"});
    if (kind == "tool_call") {
      const json* input = walk::at(*update, {"rawInput"});
      started.push_back({id, walk::text_at(*update, {"title"}), input ? *input : json()});
    } else if (kind == "tool_call_update" && walk::text_at(*update, {"status"}) == "completed") {
      // A completion whose start isn't in the log is dropped.
      auto it = std::ranges::find(started, id, &Started::id);
      if (it != started.end()) calls.push_back({it->title, it->input, at_ms(record)});
    }
  });
  return calls;
}

std::optional<json> summary(const fs::path& folder) { return read_json(folder / "summary.json"); }

std::optional<std::string> title(const fs::path& folder) {
  auto read = summary(folder);
  if (!read) return std::nullopt;
  const std::string* chosen = walk::string_at(*read, {"generated_title"});
  // The session's summary stands in only when there is no generated title to read.
  if (!chosen) chosen = walk::string_at(*read, {"session_summary"});
  if (!chosen || text::is_blank(*chosen)) return std::nullopt;
  return *chosen;
}

std::optional<std::string> working_directory(const fs::path& folder) {
  auto read = summary(folder);
  return read ? walk::optional_at(*read, {"info", "cwd"}) : std::nullopt;
}

bool is_log(const fs::path& path) { return path.filename() == "updates.jsonl"; }

std::uint64_t at_ms(const json& record) {
  if (auto ms = walk::unsigned_at(record, {"params", "_meta", "agentTimestampMs"})) return *ms;
  if (auto ms = walk::unsigned_at(record, {"params", "update", "_meta", "agentTimestampMs"})) return *ms;
  // The last resort is in seconds: 1700 becomes 1700000 ms. The bound, 18446744073709551 s, keeps
  // the product from wrapping around, and a larger value counts as no time.
  if (auto s = walk::unsigned_at(record, {"timestamp"}); s && *s <= UINT64_MAX / 1000) return *s * 1000;
  return 0;
}

// Translates Grok's tool names into the ones used for Claude Code, so the feed can treat both
// alike. Hidden tools give none, and a name in neither list is shown as it is, without a detail.
std::optional<std::pair<std::string, std::string>> chat_tool(std::string_view name, const json& input) {
  static constexpr std::string_view kHidden[] = {"todo_write",
                                                 "search_tool",
                                                 "send_feedback",
                                                 "exit_plan_mode",
                                                 "scheduler_list",
                                                 "enter_plan_mode",
                                                 "kill_command_or_subagent",
                                                 "get_command_or_subagent_output"};
  if (std::ranges::find(kHidden, name) != std::end(kHidden)) return std::nullopt;
  // Each row holds Grok's name, the name shown and the input key for the detail: read_file with
  // target_file a.c gives Read and a.c.
  static constexpr std::pair<std::string_view, std::pair<std::string_view, std::string_view>> kShown[] = {
      {"grep", {"Grep", "pattern"}},
      {"write", {"Write", "file_path"}},
      {"list_dir", {"Glob", "target_directory"}},
      {"read_file", {"Read", "target_file"}},
      {"web_search", {"WebSearch", "query"}},
      {"search_replace", {"Edit", "file_path"}},
      {"spawn_subagent", {"Task", "description"}},
      {"run_terminal_command", {"Bash", "command"}},
  };
  for (const auto& [grok, shown] : kShown)
    if (grok == name) return std::pair(std::string(shown.first), walk::text_at(input, {shown.second}));
  if (name == "ask_user_question") {
    const std::string asked = walk::first_question(input);
    return std::pair(std::string("AskUserQuestion"), asked);
  }
  return std::pair(std::string(name), std::string());
}

}  // namespace grok::session

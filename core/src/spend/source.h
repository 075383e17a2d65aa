// One agent log as the ledger follows it: the model calls read so far,
// and what it takes to read only what was added since.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agent_kind/agent_kind.h"
#include "base/clock/clock.h"
#include "spend/call.h"
#include "spend/days.h"
#include "spend/logs/logs.h"
#include "spend/used.h"

namespace spend {

using Kind = agent_kind::Kind;

// What the spend reader asks of the Mistral Vibe and OpenCode session
// stores, which belong to the session readers. A missing function reads
// as nothing there.
struct Stores {
  // A Vibe session folder's change stamp: its generation and the size of its journal.
  std::function<std::optional<std::pair<std::string, std::uint64_t>>(const std::filesystem::path&)> vibe_stamp;
  // The session's state records in order.
  std::function<std::optional<std::vector<nlohmann::json>>(const std::filesystem::path&)> vibe_states;
  std::function<std::optional<std::string>(const std::filesystem::path&)> vibe_model;
  // The OpenCode session id that a log path names.
  std::function<std::optional<std::string>(const std::filesystem::path&)> opencode_id;
  // A text that changes whenever OpenCode's database does.
  std::function<std::optional<std::string>()> opencode_stamp;
  // The session's export by OpenCode's program, which must end within its time limit.
  std::function<std::optional<nlohmann::json>(const std::string& id)> opencode_export;
};

// The session readers of those stores.
Stores session_stores();

// An OpenCode export to run, and the database stamp it reads.
struct Export {
  std::string id;
  std::string stamp;
};

// OpenCode is asked for an export at most this often per session.
inline constexpr std::chrono::seconds kExportEvery{60};

struct Source {
  explicit Source(Kind kind) : kind(kind) {}

  Kind kind;
  std::vector<Call> calls;                                 // in reading order, every day the log covers
  std::map<std::filesystem::path, std::uint64_t> offsets;  // bytes consumed, whole lines only
  std::map<std::string, std::size_t> ids;                  // call key to its place in calls
  bool replied = false;                                    // a reply without token counts was seen
  bool recorded = false;                                   // a call was recorded
  logs::Codex codex;
  std::optional<std::string> stamp;  // Vibe's or OpenCode's, when calls were last rebuilt
  std::optional<clocks::Steady> exported_at;

  // Reads what the log added since the last refresh. Never fails: what
  // can't be read leaves the source as it was. OpenCode's export runs
  // apart (`export_due`, `exported`), since its program may hang.
  void refresh(const std::filesystem::path& log, const Stores& stores);
  // Consumes the complete lines added to one file; true when the file
  // had shrunk and the source started over.
  bool read_lines(const std::filesystem::path& file);
  void take(logs::Outcome outcome);
  Used used_on(std::string_view day, const DayOf& day_of) const;

  // The OpenCode export to run now: when the database changed since the
  // last one and none was tried in the last minute; counts as tried.
  std::optional<Export> export_due(const std::filesystem::path& log, const Stores& stores, clocks::Steady now);
  void exported(const Export& done, const nlohmann::json& exported);

 private:
  void start_over();
  void take_lines(std::string_view text);
};

// The files of a Claude Code transcript's helper agents: "subagents/*.jsonl"
// in the folder named like the transcript without its extension, by path.
std::vector<std::filesystem::path> claude_helpers(const std::filesystem::path& transcript);

}  // namespace spend

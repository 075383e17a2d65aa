// What an agent did in a task's folder since its snapshot, read from the
// agents' own session records: the shell command lines it ran and the
// files its editing tools wrote, each with its time. A record belongs to
// the task when it was made in the task's folder (either form of its path)
// at or after the snapshot's second; which agent made it plays no part.
//
// Reads files on the caller's thread, no lock. Whatever can't be read is
// skipped; nothing fails.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace snapshot::after {

// One thing an agent did.
struct Call {
  struct Command {
    std::string line;  // exactly as the agent gave it to its shell tool
    bool operator==(const Command&) const = default;
  };
  struct Wrote {
    std::string path;  // absolute, or relative to the folder the agent worked in
    bool operator==(const Wrote&) const = default;
  };
  std::variant<Command, Wrote> is;
  bool operator==(const Call&) const = default;
};

struct Timed {
  Call call;
  std::string at;  // ISO-8601 UTC, "2025-01-02T03:04:05.678Z"
  bool operator==(const Timed&) const = default;
};

// A Mistral Vibe tool call, as the session readers give it.
struct VibeCall {
  std::string tool;
  nlohmann::json input;
  std::uint64_t updated_ms = 0;
  bool running = false;
  bool failed = false;
};
struct OpenCodeSession {
  std::string id;
  std::uint64_t updated_ms = 0;
  std::string directory;
};
struct GrokCall {
  std::string tool;
  nlohmann::json arguments;
  std::uint64_t finished_ms = 0;
};
using Done = std::vector<std::pair<std::string, std::uint64_t>>;  // (text, milliseconds)

// The session readers of the agents whose records aren't plain files:
// handed in by the caller, since they belong to the session module. An
// empty member skips what needs it.
struct Readers {
  // (display name, detail) of one Codex tool call.
  std::function<std::optional<std::pair<std::string, std::string>>(std::string_view name, std::string_view arguments)>
      codex_tool;
  std::function<std::optional<std::string>(const std::filesystem::path& session)> vibe_working_directory;
  std::function<std::optional<std::vector<nlohmann::json>>(const std::filesystem::path& session)> vibe_entries;
  std::function<std::optional<VibeCall>(const nlohmann::json& entry)> vibe_call;
  std::function<std::vector<OpenCodeSession>(const std::filesystem::path& program, const std::filesystem::path& folder)>
      opencode_list_in;
  std::function<std::optional<nlohmann::json>(const std::filesystem::path& program, const std::string& id)>
      opencode_export;
  // (command lines, written paths) of a session's finished calls.
  std::function<std::pair<Done, Done>(const nlohmann::json& exported)> opencode_done_in;
  std::function<std::optional<nlohmann::json>(const std::filesystem::path& session)> grok_summary;
  std::function<std::vector<GrokCall>(const std::filesystem::path& session)> grok_completed_calls;
};

// Where each agent kind keeps its records; an absent one is skipped.
struct Locations {
  std::optional<std::filesystem::path> claude;    // Claude Code's configuration folder
  std::optional<std::filesystem::path> codex;     // Codex's sessions folder
  std::optional<std::filesystem::path> vibe;      // the root of Mistral Vibe's session logs
  std::optional<std::filesystem::path> opencode;  // OpenCode's program
  std::optional<std::filesystem::path> grok;      // Grok's sessions folder
  Readers readers;
};

struct Calls {
  std::vector<Timed> timed;
  bool found = false;  // a record of a session in the task's folder was found
};

// The calls made in any of `folders` since `seconds` (Unix time), in the
// order Claude Code, Codex, Mistral Vibe, OpenCode, Grok.
Calls calls(const std::vector<std::filesystem::path>& folders, std::uint64_t seconds, const Locations& locations);

// The ".jsonl" files under `folder`, at most `depth` folders down,
// modified at or after `since`; sorted.
std::vector<std::filesystem::path> transcripts(const std::filesystem::path& folder, unsigned depth,
                                               const std::string& since);
// Claude Code's project folder name: every character that isn't an ASCII
// letter or digit becomes "-".
std::string project_folder(const std::filesystem::path& path);
// The paths an apply-patch text adds, updates, deletes or moves to.
std::vector<std::string> patched_files(std::string_view patch);

// Seconds since the epoch as "2025-01-02T03:04:05.000Z"; milliseconds with
// their three digits.
std::string iso_seconds(std::uint64_t seconds);
std::string iso_ms(std::uint64_t milliseconds);

}  // namespace snapshot::after

// Mistral Vibe's session store as far as the service reads it: a pointer
// file ("CURRENT") names the generation, the generation's manifest lists
// the chunk files of the conversation's entries, and a journal segment
// holds later changes. Only the store format
// "mistral.vibe.unified-session-store/v1", minor 10, is read. Also the
// one time format of chat lines built from milliseconds (`iso_ms`).
// Keeps no state and takes no lock; files are read whole at each call.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/env/env.h"
#include "panex/flocket.h"

namespace vibe::session {

struct Located {
  std::string id;
  std::uint32_t pid = 0;
  std::filesystem::path folder;  // the store folder
};

struct Call {
  std::string id;
  std::string tool;  // Vibe's own name
  nlohmann::json input;
  std::uint64_t created_ms = 0;
  std::uint64_t updated_ms = 0;
  bool running = false;
  bool failed = false;
};

// Changes when the store moves to a new generation or its journal grows.
struct Stamp {
  std::string generation;
  std::uint64_t journal_bytes = 0;
  bool operator==(const Stamp&) const = default;
};

// `VIBE_HOME`/logs/session, else .vibe/logs/session in `HOME` (or
// `USERPROFILE`); none without either.
std::optional<std::filesystem::path> root(const ::env::Env& env = ::env::process());
std::expected<std::uint32_t, std::string> vibe_pid(const panex::Flocket& flocket, const std::string& pane);
std::expected<Located, std::string> session_of(const std::filesystem::path& root, const panex::Flocket& flocket,
                                               const std::string& pane);
// The session whose lock file names the process or one of its children.
std::expected<Located, std::string> session_of_pid(const std::filesystem::path& root, std::uint32_t pid,
                                                   const std::vector<std::uint32_t>& children);
// The ids of a process's children, as `pgrep -P` lists them.
std::vector<std::uint32_t> children(std::uint32_t pid);
// `pgrep`'s output read as child process ids, in order.
std::vector<std::uint32_t> child_ids(std::string_view output);

std::expected<nlohmann::json, std::string> read_json(const std::filesystem::path& path);
std::expected<std::vector<nlohmann::json>, std::string> entries(const std::filesystem::path& store);
std::expected<std::vector<nlohmann::json>, std::string> states(const std::filesystem::path& store);
std::optional<Stamp> stamp(const std::filesystem::path& store);
std::optional<std::string> working_directory(const std::filesystem::path& store);
std::optional<std::string> model(const std::filesystem::path& store);
std::optional<std::string> title(const std::filesystem::path& store);

// The "text" of the entry's "content" items, joined with line feeds.
std::string message_text(const nlohmann::json& entry);
std::optional<Call> call(const nlohmann::json& entry);
// The name and detail of the tool line the chat shows.
std::pair<std::string, std::string> chat_tool(const Call& call);
std::string_view short_tool(std::string_view tool);
bool is_command_tool(std::string_view tool);

// "2023-11-14T22:13:20.123Z".
std::string iso_ms(std::uint64_t ms);

}  // namespace vibe::session

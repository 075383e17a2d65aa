// Grok's sessions as its home folder keeps them: the list of open
// sessions, and per session a folder with a log of protocol records
// ("updates.jsonl") and a summary ("summary.json"). Finds the session of
// the Grok process in a pane and reads what the service needs of it. The
// home folder itself is `agent_homes::grok`.
// Keeps no state and takes no lock; any thread may call it. Files are
// read whole at each call.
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

#include "panex/flocket.h"

namespace grok::session {

struct Located {
  std::string id;
  std::uint32_t pid = 0;
  std::filesystem::path folder;
};

struct Call {
  std::string title;  // the tool's name
  nlohmann::json input;
  std::uint64_t at_ms = 0;
};

// The id of the first process named "grok" in the pane.
std::expected<std::uint32_t, std::string> pid_in(const panex::Flocket& flocket, const std::string& pane);
std::expected<Located, std::string> session_of(const std::filesystem::path& home, const panex::Flocket& flocket,
                                               const std::string& pane);
// The session of a known Grok process (the step after `pid_in`).
std::expected<Located, std::string> session_of_pid(const std::filesystem::path& home, std::uint32_t pid);

bool said_anything(const std::filesystem::path& folder);
std::vector<Call> completed_calls(const std::filesystem::path& folder);
std::optional<nlohmann::json> summary(const std::filesystem::path& folder);
std::optional<std::string> title(const std::filesystem::path& folder);
std::optional<std::string> working_directory(const std::filesystem::path& folder);
bool is_log(const std::filesystem::path& path);
// A log record's time in ms since 1970; 0 when it has none.
std::uint64_t at_ms(const nlohmann::json& record);
// The chat tool name and detail of a call; none when it isn't shown.
std::optional<std::pair<std::string, std::string>> chat_tool(std::string_view name, const nlohmann::json& input);

}  // namespace grok::session

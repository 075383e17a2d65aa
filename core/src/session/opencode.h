// OpenCode's conversations, reached only through OpenCode's own command
// line: "session list" names a folder's sessions, "export" prints one
// conversation as JSON. Finds which session an OpenCode agent in a pane
// runs, exports a conversation and brings its two known shapes to one,
// and picks out title, text parts, tool calls, commands run and files
// touched. The version (`setup_agents::opencode_major`) decides the
// command-line form ("--standalone" and "session export" for major 2,
// "--pure" and "export" otherwise).
//
// One process-wide cache behind its own lock, never held while a command
// runs: folder to its listed sessions and the pace of listing it again
// ("session list cache"). Every command is waited for by its caller for at most 20 s.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/clock/clock.h"
#include "base/env/env.h"
#include "panex/flocket.h"

namespace opencode::session {

// A file's (size, modification time in ns since 1970); (0, 0) when it
// can't be examined.
struct FileStamp {
  std::uint64_t size = 0;
  unsigned __int128 modified_ns = 0;
  bool operator==(const FileStamp&) const = default;
};
// "opencode.db" and "opencode.db-wal".
struct Stamp {
  FileStamp db, wal;
  bool operator==(const Stamp&) const = default;
};

struct Listed {
  std::string id;
  std::string title;
  std::uint64_t updated = 0;  // ms since 1970
  std::string directory;
};

struct Call {
  std::optional<std::uint64_t> end;
  std::string id;
  std::string tool;
  nlohmann::json input;
  std::uint64_t start = 0;
  bool running = false;
  bool failed = false;
};

// What a conversation did: (text, ms since 1970) in the order found.
struct Done {
  std::vector<std::pair<std::string, std::uint64_t>> commands;
  std::vector<std::pair<std::string, std::uint64_t>> files;
};

// OpenCode's program, as `setup_agents::find` gives it.
std::optional<std::filesystem::path> find_program(const ::env::Env& env = ::env::process());

std::optional<std::filesystem::path> data_dir(const ::env::Env& env = ::env::process());
FileStamp file_stamp(const std::filesystem::path& path);
std::optional<Stamp> stamp(const ::env::Env& env = ::env::process());
// Standard output of the program run with its global option and 2 to 4
// arguments; none when it fails, prints invalid UTF-8 or passes `limit`.
std::optional<std::string> run(const std::filesystem::path& program, const std::optional<std::string>& cwd,
                               const std::vector<std::string>& args,
                               std::chrono::milliseconds limit = std::chrono::seconds(20),
                               const ::env::Env& env = ::env::process());
std::vector<Listed> list_in(const std::filesystem::path& program, const std::string& folder,
                            const ::env::Env& env = ::env::process());
// The folder's sessions, listed again when the data stamp moved, at the
// pace of session/opencode_pace.h while it keeps moving.
std::vector<Listed> list_cached(const std::filesystem::path& program, const std::string& folder,
                                const ::env::Env& env = ::env::process(), clocks::Clock& clock = clocks::real());
std::vector<Listed> parse_listing(std::string_view output);
std::optional<std::uint64_t> parse_etime(std::string_view text);
std::expected<Listed, std::string> pick(const std::vector<Listed>& listed, const std::string& folder,
                                        const std::optional<std::string>& title, std::uint64_t since);
// (pid, session id) of the OpenCode process in the pane.
std::expected<std::pair<std::uint32_t, std::string>, std::string> session_of(const panex::Flocket& flocket,
                                                                             const std::string& pane,
                                                                             const std::optional<std::string>& folder,
                                                                             clocks::Clock& clock = clocks::real(),
                                                                             const ::env::Env& env = ::env::process());
bool is_id(std::string_view id);
std::optional<std::string> id_in(const std::filesystem::path& path);
std::expected<nlohmann::json, std::string> export_raw(const std::filesystem::path& program, const std::string& id,
                                                      const ::env::Env& env = ::env::process());
std::expected<nlohmann::json, std::string> export_(const std::filesystem::path& program, const std::string& id,
                                                   const ::env::Env& env = ::env::process());
// A raw export brought to the first shape.
std::expected<nlohmann::json, std::string> normalize(nlohmann::json raw);
std::expected<nlohmann::json, std::string> from_second(const nlohmann::json& raw);
std::optional<std::string> title(const nlohmann::json& conversation);
std::optional<Call> call(const nlohmann::json& part);
std::optional<std::string> part_text(const nlohmann::json& part);
std::pair<std::string, std::string> chat_tool(const Call& call);
Done done_in(const nlohmann::json& conversation);
bool said_anything(const nlohmann::json& messages);

}  // namespace opencode::session

/*
 * Binds the Vibe and OpenCode session readers to the functions that `Source` calls through
 * `Stores`. The wrappers turn an empty or failed reader result into an empty optional, which
 * `Source` takes as nothing to read. No state is kept here, so each call asks the readers afresh.
 */
#include <string>

#include "session/opencode.h"
#include "spend/source.h"
#include "session/vibe.h"

namespace spend {
namespace {

namespace fs = std::filesystem;

std::optional<std::pair<std::string, std::uint64_t>> vibe_stamp(const fs::path& store) {
  auto stamp = vibe::session::stamp(store);
  if (!stamp) return std::nullopt;
  return std::pair{std::move(stamp->generation), stamp->journal_bytes};
}

std::optional<std::vector<nlohmann::json>> vibe_states(const fs::path& store) {
  auto states = vibe::session::states(store);
  if (!states) return std::nullopt;
  return std::move(*states);
}

// The time is divided by 1000 and the remainder dropped: size 4096 and time 5123456 give
// "4096@5123".
std::string stamp_text(const opencode::session::FileStamp& file) {
  return std::to_string(file.size) + "@" + std::to_string(static_cast<std::uint64_t>(file.modified_ns / 1000));
}

// Both files count, since SQLite can put a write in the write-ahead log and leave the database
// file untouched for a while.
std::optional<std::string> opencode_stamp() {
  auto stamp = opencode::session::stamp();
  if (!stamp) return std::nullopt;
  return stamp_text(stamp->db) + "," + stamp_text(stamp->wal);
}

// The export runs OpenCode's own program, which ends within its time limit.
std::optional<nlohmann::json> opencode_export(const std::string& id) {
  auto program = opencode::session::find_program();
  if (!program) return std::nullopt;
  auto exported = opencode::session::export_(*program, id);
  if (!exported) return std::nullopt;
  return std::move(*exported);
}

}  // namespace

Stores session_stores() {
  Stores stores;
  stores.vibe_stamp = vibe_stamp;
  stores.vibe_states = vibe_states;
  stores.vibe_model = vibe::session::model;
  stores.opencode_id = opencode::session::id_in;
  stores.opencode_stamp = opencode_stamp;
  stores.opencode_export = opencode_export;
  return stores;
}

}  // namespace spend

/*
 * Finds the Mistral Vibe session that belongs to a pane's process, rebuilds its conversation from
 * the files on disk and turns its tool entries into chat names and details. The lock files under
 * "active" lead from a process id to a store folder, which the reading functions then take.
 * `entries` and `states` both go through `pointer`, which checks the format before anything else
 * is believed, and then replay the journal over what the generation holds. `stamp` and the readers
 * of "meta.json" skip that check. Nothing is kept between calls, so two calls in a row may see
 * different contents.
 */
#include "session/vibe.h"
#include "session/foreground.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <unordered_map>

#include "agent_homes/agent_homes.h"
#include "base/json/read.h"
#include "panex/verbs.h"
#include "process/process.h"
#include "text/text.h"
#include "session/files.h"
#include "session/locate.h"
#include "session/transcript.h"
#include "session/walk.h"
#include "stuck/stuck.h"
#include "base/utf8/utf8.h"

namespace vibe::session {
namespace {

namespace walk = ::session::walk;
namespace files = ::session::files;
using nlohmann::json;
namespace fs = std::filesystem;

constexpr std::string_view kFormat = "mistral.vibe.unified-session-store/v1";
// Compared for equality, not as a minimum: a store with minor 9 or 11 is refused just like one of
// another format.
constexpr std::uint64_t kMinor = 10;
constexpr std::string_view kShapeless = "its session isn't in a shape this version reads";

// The empty check matters, since `all_of` is true for an empty range. Without it an empty
// generation would pass and the path would name the "generations" folder itself.
bool all_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// Chunk names become file names, so only hex digits pass: no slash, no dot, nothing that could
// lead out of the "chunks" folder.
bool hex_name(std::string_view name) {
  return !name.empty() && name.size() <= 128 && std::ranges::all_of(name, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

// The generation folder's manifest and the journal segment's lines.
struct Pointer {
  fs::path generation;
  json manifest;
  // In file order, which the replay depends on; empty when the manifest names no usable segment.
  std::vector<json> journal;
};

// A missing, oddly named or unreadable segment gives an empty list, not an error, so callers fall
// back to what the generation alone holds. "journal/000012.jsonl" passes with the digits "000012";
// "journal/../x.jsonl" doesn't.
std::vector<json> journal_records(const fs::path& store, const json& manifest) {
  const std::string path = walk::text_at(manifest, {"recovery_journal_segment", "path"});
  constexpr std::string_view kPrefix = "journal/", kSuffix = ".jsonl";
  if (!path.starts_with(kPrefix)) return {};
  const std::string name = path.substr(kPrefix.size());
  // The suffix is tested first so that the subtraction can't wrap below zero for a short name.
  if (!name.ends_with(kSuffix) || !all_digits(std::string_view(name).substr(0, name.size() - kSuffix.size())))
    return {};
  auto bytes = files::read(store / "journal" / name);
  if (!bytes) return {};
  std::vector<json> records;
  std::string_view rest = *bytes;
  while (!rest.empty()) {
    // A last line without a line feed gives `npos`: `substr` then takes all that is left, and the
    // whole rest is removed, which ends the loop.
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    // A line that doesn't parse, such as one only half written, is dropped and the lines after it
    // still count.
    if (auto record = ::json::parse(line, ::json::Duplicates::last_wins)) records.push_back(std::move(*record));
  }
  return records;
}

std::expected<Pointer, std::string> pointer(const fs::path& store) {
  auto current = read_json(store / "CURRENT");
  if (!current) return std::unexpected(current.error());
  if (walk::text_at(*current, {"store_format"}) != kFormat ||
      walk::unsigned_at(*current, {"store_format_minor"}) != std::optional<std::uint64_t>(kMinor))
    return std::unexpected("its Vibe session is in a newer format than this Vorn reads");
  const std::string generation = walk::text_at(*current, {"generation"});
  if (!all_digits(generation)) return std::unexpected("its session has no generation");
  Pointer out{.generation = store / "generations" / generation};
  auto manifest = read_json(out.generation / "manifest.json");
  if (!manifest) return std::unexpected(manifest.error());
  out.manifest = std::move(*manifest);
  // Must read `out.manifest`: the local `manifest` was moved from just above.
  out.journal = journal_records(store, out.manifest);
  return out;
}

// Calls `take` with each operation of the journal's deltas.
template <class Take>
void each_operation(const std::vector<json>& journal, Take take) {
  // Records and their operations are visited in stored order, so a later change lands on top of an
  // earlier one. A record without a delta array is passed over.
  for (const auto& record : journal) {
    const json* delta = walk::at(record, {"payload", "delta"});
    if (!delta || !delta->is_array()) continue;
    for (const auto& op : *delta) take(op);
  }
}

// Drops the reason for a failure, so to its callers an unreadable file looks the same as an absent
// field.
std::optional<json> meta(const fs::path& store) {
  auto read = read_json(store / "meta.json");
  return read ? std::optional<json>(std::move(*read)) : std::nullopt;
}

std::string two(unsigned value) {
  std::string out = std::to_string(value);
  return out.size() < 2 ? "0" + out : out;
}

}  // namespace

std::optional<fs::path> root(const ::env::Env& env) {
  if (auto set = files::env("VIBE_HOME", env)) return fs::path(*set) / "logs" / "session";
  if (auto base = agent_homes::home(env)) return *base / ".vibe" / "logs" / "session";
  return std::nullopt;
}

std::expected<std::uint32_t, std::string> vibe_pid(const panex::Flocket& flocket, const std::string& pane) {
  auto found = ::session::foreground(flocket, pane, "vibe-rs", "Vibe");
  if (!found) return std::unexpected(found.error());
  return found->pid;
}

std::expected<Located, std::string> session_of(const fs::path& root, const panex::Flocket& flocket,
                                               const std::string& pane) {
  auto pid = vibe_pid(flocket, pane);
  if (!pid) return std::unexpected(pid.error());
  // Starts `pgrep` on each call, which may wait up to five seconds.
  return session_of_pid(root, *pid, children(*pid));
}

// The first matching lock wins, in whatever order the directory lists them. The result carries the
// `pid` asked for, even when the lock names a child.
std::expected<Located, std::string> session_of_pid(const fs::path& root, std::uint32_t pid,
                                                   const std::vector<std::uint32_t>& kids) {
  std::error_code ec;
  fs::directory_iterator it(root / "active", ec);
  if (ec) return std::unexpected("Vibe has no active session yet");
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    if (!it->path().filename().string().ends_with(".lock.json")) continue;
    auto lock = read_json(it->path());
    // One unreadable lock doesn't end the search; it may be gone again since the folder was
    // listed.
    if (!lock) continue;
    auto owner = walk::unsigned_at(*lock, {"process_id"});
    if (!owner || (*owner != pid && std::ranges::find(kids, *owner) == kids.end())) continue;
    const std::string id = walk::text_at(*lock, {"session_id"});
    // The id becomes a folder name below, so it is checked before use.
    if (!files::hex_id(id)) continue;
    return Located{.id = id, .pid = pid, .folder = root / "unified" / id};
  }
  return std::unexpected("its Vibe session couldn't be found");
}

std::vector<std::uint32_t> child_ids(std::string_view output) {
  std::vector<std::uint32_t> ids;
  for (std::string_view line : text::lines(output)) {
    line = text::trim(line);
    if (line.starts_with('+')) line.remove_prefix(1);
    // UINT32_MAX, 4294967295, has ten digits. The length limit keeps `stoull` from throwing on a
    // huge number, and the comparison below drops what still doesn't fit, such as 4294967296.
    if (line.empty() || line.size() > 10 || !all_digits(line)) continue;
    const std::uint64_t value = std::stoull(std::string(line));
    if (value <= UINT32_MAX) ids.push_back(static_cast<std::uint32_t>(value));
  }
  return ids;
}

std::vector<std::uint32_t> children(std::uint32_t pid) {
  auto out =
      process::run({.program = "pgrep", .args = {"-P", std::to_string(pid)}, .timeout = std::chrono::seconds(5)});
  // Without a result the search goes on with the process's own id alone.
  if (!out) return {};
  return child_ids(utf8::lossy(out->out));
}

std::expected<json, std::string> read_json(const fs::path& path) {
  auto bytes = files::read(path);
  if (!bytes) return std::unexpected("its session can't be read");
  auto value = ::json::parse(*bytes, ::json::Duplicates::last_wins);
  if (!value) return std::unexpected(std::string(kShapeless));
  return std::move(*value);
}

// Stricter with chunks than with the journal: one bad chunk name or file fails the whole read,
// because a gap in the conversation would otherwise go unnoticed.
std::expected<std::vector<json>, std::string> entries(const fs::path& store) {
  auto read = pointer(store);
  if (!read) return std::unexpected(read.error());
  std::vector<json> list;
  if (const json* chunks = walk::at(read->manifest, {"projection_state", "chunks"}); chunks && chunks->is_array())
    for (const auto& name : *chunks) {
      if (!name.is_string() || !hex_name(name.get_ref<const std::string&>()))
        return std::unexpected("its session lists an odd chunk");
      auto chunk = read_json(store / "chunks" / (name.get<std::string>() + ".json"));
      if (!chunk) return std::unexpected(chunk.error());
      if (!chunk->is_array()) return std::unexpected(std::string(kShapeless));
      for (auto& item : *chunk) list.push_back(std::move(item));
    }
  // The first entry of each id, so the journal is applied in one pass.
  std::unordered_map<std::string, std::size_t> first;
  // Holds indexes, not pointers, because appending may move the list's items. An entry without an
  // id stays in the list but can't be replaced.
  for (std::size_t i = 0; i < list.size(); ++i)
    if (const std::string* id = walk::string_at(list[i], {"id"})) first.emplace(*id, i);
  each_operation(read->journal, [&](const json& op) {
    const json* entry = walk::at(op, {"entry"});
    const std::string* id = entry ? walk::string_at(*entry, {"id"}) : nullptr;
    if (!id) return;
    auto same = first.find(*id);
    const std::string kind = walk::text_at(op, {"op"});
    // Appending a known id and replacing an unknown one both do nothing. With chunks a, b and a
    // journal of append c, replace a, append b, the list ends as new a, old b, c.
    if (kind == "append_entry" && same == first.end()) {
      first.emplace(*id, list.size());
      list.push_back(*entry);
    }
    // `same` may be stale after the `emplace` above, but an operation has one kind, so this branch
    // never runs after that one.
    if (kind == "replace_entry" && same != first.end()) list[same->second] = *entry;
  });
  return list;
}

// Oldest first: the generation's snapshot, then each envelope the journal sets. A missing snapshot
// is no error, so the list may be empty.
std::expected<std::vector<json>, std::string> states(const fs::path& store) {
  auto read = pointer(store);
  if (!read) return std::unexpected(read.error());
  std::vector<json> list;
  if (auto projection = read_json(read->generation / "projection-state.json"))
    if (const json* snapshot = walk::at(*projection, {"snapshot"}); snapshot && snapshot->is_object())
      list.push_back(*snapshot);
  each_operation(read->journal, [&](const json& op) {
    const json* state = walk::at(op, {"state"});
    if (walk::text_at(op, {"op"}) == "set_envelope" && state && state->is_object()) list.push_back(*state);
  });
  return list;
}

// Reads no manifest and no journal line, only sizes. All files in the journal folder count: 100
// and 250 bytes give 350, and 40 more appended give 390, an unequal stamp.
std::optional<Stamp> stamp(const fs::path& store) {
  auto current = read_json(store / "CURRENT");
  if (!current) return std::nullopt;
  const std::string* generation = walk::string_at(*current, {"generation"});
  if (!generation) return std::nullopt;
  Stamp out{.generation = *generation};
  std::error_code ec;
  fs::directory_iterator it(store / "journal", ec);
  if (ec) return std::nullopt;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return std::nullopt;
    std::error_code size_ec;
    const auto size = it->file_size(size_ec);
    if (!size_ec) out.journal_bytes += size;
  }
  return out;
}

// Passes an empty string on, whereas `model` and `title` turn it into none.
std::optional<std::string> working_directory(const fs::path& store) {
  auto read = meta(store);
  return read ? walk::optional_at(*read, {"environment", "working_directory"}) : std::nullopt;
}

std::optional<std::string> model(const fs::path& store) {
  auto read = meta(store);
  auto found = read ? walk::optional_at(*read, {"config", "active_model"}) : std::nullopt;
  return found && !found->empty() ? found : std::nullopt;
}

std::optional<std::string> title(const fs::path& store) {
  auto read = meta(store);
  auto found = read ? walk::optional_at(*read, {"title"}) : std::nullopt;
  return found && !found->empty() ? found : std::nullopt;
}

std::string message_text(const json& entry) {
  const json* content = walk::at(entry, {"content"});
  return content ? ::session::content_text(*content) : std::string();
}

std::optional<Call> call(const json& entry) {
  const std::string* id = walk::string_at(entry, {"id"});
  const std::string* tool = walk::string_at(entry, {"detail", "toolName"});
  if (walk::text_at(entry, {"type"}) != "effect" || walk::text_at(entry, {"detail", "kind"}) != "tool" || !id || !tool)
    return std::nullopt;
  const json* input = walk::at(entry, {"detail", "input"});
  const std::string status = walk::text_at(entry, {"state", "status"});
  const json* error = walk::at(entry, {"state", "error"});
  // An absent status counts as running. `failed` is worked out separately, so an entry with an
  // error object and no status has both flags set. Absent times become 0.
  return Call{.id = *id,
              .tool = *tool,
              .input = input ? *input : json(),
              .created_ms = walk::unsigned_at(entry, {"createdAt"}).value_or(0),
              .updated_ms = walk::unsigned_at(entry, {"updatedAt"}).value_or(0),
              .running = status == "running" || status.empty(),
              .failed = status == "failed" || (error && error->is_object())};
}

// "a.b.bash" gives "bash"; a name without a dot stays whole. The result points into the argument,
// which must outlive it.
std::string_view short_tool(std::string_view tool) {
  const auto dot = tool.rfind('.');
  return dot == std::string_view::npos ? tool : tool.substr(dot + 1);
}

// Looks only after the last dot, and anywhere in that part: "x.run_bash" is a command tool,
// "bash.read_file" isn't.
bool is_command_tool(std::string_view tool) {
  const std::string_view name = short_tool(tool);
  return name.find("bash") != std::string_view::npos || name.find("shell") != std::string_view::npos;
}

std::pair<std::string, std::string> chat_tool(const Call& call) {
  const std::string_view name = short_tool(call.tool);
  // Comes before the table, so a name containing "bash" or "shell" is shown as a command whatever
  // else it says.
  if (is_command_tool(name)) return {"Bash", walk::text_at(call.input, {"command"})};
  static constexpr std::pair<std::string_view, std::pair<std::string_view, std::string_view>> kShown[] = {
      {"edit", {"Edit", "path"}},
      {"grep", {"Grep", "pattern"}},
      {"task", {"Task", "description"}},
      {"read_file", {"Read", "path"}},
      {"web_fetch", {"WebFetch", "url"}},
      {"write_file", {"Write", "path"}},
      {"web_search", {"WebSearch", "query"}},
  };
  for (const auto& [vibe, shown] : kShown)
    if (vibe == name) return {std::string(shown.first), walk::text_at(call.input, {shown.second})};
  if (name == "ask_user_question") {
    const std::string asked = walk::first_question(call.input);
    return {"AskUserQuestion", asked};
  }
  // An unlisted tool keeps its short name and shows no detail.
  return {std::string(name), std::string()};
}

std::string iso_ms(std::uint64_t ms) {
  // Civil date from a day count (Howard Hinnant's algorithm).
  const std::uint64_t days = ms / 86'400'000, in_day = ms % 86'400'000;
  // Shifts the count to start at 0000-03-01. Years that begin in March have the leap day last, so
  // month lengths follow one formula. For 1700000000123 ms, `days` is 19675 and `z` 739143.
  const std::int64_t z = static_cast<std::int64_t>(days) + 719468;
  // 146097 days make 400 years. The example gives era 5, `doe` 8658, `yoe` 23 and `doy` 258. The
  // input is unsigned, so `z` is never negative and plain division will do.
  const std::int64_t era = z / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  // `mp` counts from March: 8 is November, 10 January. The example gives day 14, month 11.
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March year before, hence the added one.
  const std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2);
  std::string y = std::to_string(year);
  while (y.size() < 4) y.insert(0, "0");
  std::string milli = std::to_string(in_day % 1000);
  while (milli.size() < 3) milli.insert(0, "0");
  const auto seconds = static_cast<unsigned>(in_day / 1000);
  return y + "-" + two(month) + "-" + two(day) + "T" + two(seconds / 3600) + ":" + two(seconds / 60 % 60) + ":" +
         two(seconds % 60) + "." + milli + "Z";
}

}  // namespace vibe::session

// The store: taking snapshots, the reasons undo is off, records, clean-up
// and the space the copies take.
#include <sys/stat.h>

#include <chrono>
#include <map>

#include "agent_homes/agent_homes.h"
#include "clones/clones.h"
#include "common/atomic_file.h"
#include "session/grok.h"
#include "session/opencode.h"
#include "session/transcript.h"
#include "snapshot/after/shell.h"
#include "snapshot/internal/files.h"
#include "snapshot/snapshot.h"
#include "sync/sync.h"
#include "talk/talk.h"
#include "base/utf8/utf8.h"
#include "session/vibe.h"

namespace snapshot {
namespace fs = std::filesystem;

namespace {

// Stands for a task id that can't be a folder name, a record that is missing and a record that
// doesn't parse, so callers can't tell the three apart. `why_not` also falls back on it when no
// rule turns undo off for the folder.
const char* const kNoSnapshot = "There's no snapshot for this task, so there's nothing to undo.";

std::optional<fs::path> env_path(const env::Env& env, const char* name) {
  auto value = env.value(name);
  if (!value) return std::nullopt;
  return fs::path(*value);
}

// These small adapters turn the session module's results into the types `after` declares. A failed
// read becomes nullopt, so the error itself is dropped here.
std::optional<std::vector<nlohmann::json>> vibe_entries(const fs::path& session) {
  auto entries = vibe::session::entries(session);
  if (!entries) return std::nullopt;
  return std::move(*entries);
}

std::optional<after::VibeCall> vibe_call(const nlohmann::json& entry) {
  auto call = vibe::session::call(entry);
  if (!call) return std::nullopt;
  return after::VibeCall{call->tool, std::move(call->input), call->updated_ms, call->running, call->failed};
}

std::vector<after::OpenCodeSession> opencode_sessions(const fs::path& program, const fs::path& folder) {
  std::vector<after::OpenCodeSession> out;
  for (auto& listed : opencode::session::list_cached(program, folder.string()))
    out.push_back({std::move(listed.id), listed.updated, std::move(listed.directory)});
  return out;
}

std::optional<nlohmann::json> opencode_export(const fs::path& program, const std::string& id) {
  auto exported = opencode::session::export_(program, id);
  if (!exported) return std::nullopt;
  return std::move(*exported);
}

std::pair<after::Done, after::Done> opencode_done(const nlohmann::json& exported) {
  auto done = opencode::session::done_in(exported);
  return {std::move(done.commands), std::move(done.files)};
}

std::vector<after::GrokCall> grok_calls(const fs::path& session) {
  std::vector<after::GrokCall> out;
  for (auto& call : grok::session::completed_calls(session))
    out.push_back({std::move(call.title), std::move(call.input), call.at_ms});
  return out;
}

// The session module's readers of the agents whose records aren't plain files.
after::Readers session_readers() {
  // The readers are handed over as a table of functions. Those whose types already match go in
  // directly, and the rest go through the adapters above. A change to a session type is absorbed
  // in its adapter.
  after::Readers readers;
  readers.codex_tool = session::codex_tool;
  readers.vibe_working_directory = vibe::session::working_directory;
  readers.vibe_entries = vibe_entries;
  readers.vibe_call = vibe_call;
  readers.opencode_list_in = opencode_sessions;
  readers.opencode_export = opencode_export;
  readers.opencode_done_in = opencode_done;
  readers.grok_summary = grok::session::summary;
  readers.grok_completed_calls = grok_calls;
  return readers;
}

// Two paths are the same when each lies under the other, which relies on `after::under` counting a
// path as under itself.
bool same_path(const fs::path& a, const fs::path& b) { return after::under(a, b) && after::under(b, a); }

// A system clock set before 1970 gives a negative count. It becomes 0 here, since the cast to
// unsigned would turn it into a huge time.
std::uint64_t unix_now() {
  auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

// An absent file and a malformed one give the same nullopt. `clean_older_than` relies on this to
// remove folders whose record can't be used.
std::optional<Record> read_record(const fs::path& task_dir) {
  auto text = internal::read_file(task_dir / "taken.json");
  if (!text) return std::nullopt;
  return Record::parse(*text);
}

// "{} kept in iCloud..." when `name` under home is kept in iCloud Drive.
std::optional<std::string> synced(const fs::path& folder, const fs::path& home, const char* name, const char* is) {
  // Both conditions are needed: the folder lies under this part of home, and iCloud Drive holds a
  // folder of the same name. Without the second, a Desktop kept just on this disk would be refused
  // too.
  fs::path cloud_docs = home / "Library" / "Mobile Documents" / "com~apple~CloudDocs";
  if (!after::under(folder, home / name) || !internal::is_folder(cloud_docs / name)) return std::nullopt;
  return std::string(is) + " kept in iCloud, where files may be only in the cloud, so Vorn can't copy them to undo.";
}

using Cache = std::map<std::string, std::pair<clocks::Steady, std::optional<std::string>>>;
// Keyed by the folder text as passed, so "/a/b" and "/a/b/" are separate entries. The inner
// optional is the answer itself: nullopt there means undo is on, and that answer is cached as
// well.
locks::Named<Cache>& off_cache() {
  static locks::Named<Cache> cache{"undo cache"};
  return cache;
}
constexpr auto kCacheLife = std::chrono::seconds(30);

}  // namespace

// `ordered_json` keeps the keys in the order they are put in, so `why_not` lands before
// `taken_at`. The replace handler matters because paths may hold bytes that aren't UTF-8, on which
// `dump` would otherwise throw.
std::string Record::text() const {
  nlohmann::ordered_json out{{"task_id", task_id}, {"folder", folder}, {"real_folder", real_folder}, {"undo", undo}};
  if (why_not) out["why_not"] = *why_not;
  out["taken_at"] = taken_at;
  if (restored_at) out["restored_at"] = *restored_at;
  return out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Strict on the five required keys: one missing or of the wrong type rejects the whole record.
// `why_not` and `restored_at` may be absent or null, but a wrong type there rejects the record
// too. Unknown keys are ignored. With exceptions off, broken JSON gives a discarded value, which
// fails the object test.
std::optional<Record> Record::parse(std::string_view text) {
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  auto text_at = [&](const char* key) -> const nlohmann::json* {
    auto it = json.find(key);
    return it != json.end() && it->is_string() ? &*it : nullptr;
  };
  auto count_at = [&](const char* key) -> std::optional<std::uint64_t> {
    auto it = json.find(key);
    // Takes whole numbers from zero up: 5 passes, while -5 and 5.0 give nullopt.
    if (it == json.end() || !it->is_number_unsigned()) return std::nullopt;
    return it->get<std::uint64_t>();
  };
  const auto* id = text_at("task_id");
  const auto* folder = text_at("folder");
  const auto* real = text_at("real_folder");
  auto undo = json.find("undo");
  auto taken = count_at("taken_at");
  if (!id || !folder || !real || undo == json.end() || !undo->is_boolean() || !taken) return std::nullopt;
  Record record{id->get<std::string>(),
                folder->get<std::string>(),
                real->get<std::string>(),
                undo->get<bool>(),
                std::nullopt,
                *taken,
                std::nullopt};
  if (const auto* why = text_at("why_not")) {
    record.why_not = why->get<std::string>();
  } else if (json.contains("why_not") && !json["why_not"].is_null()) {
    return std::nullopt;
  }
  if (json.contains("restored_at") && !json["restored_at"].is_null()) {
    record.restored_at = count_at("restored_at");
    if (!record.restored_at) return std::nullopt;
  }
  return record;
}

void to_json(nlohmann::json& out, const Taken& taken) {
  out = {{"task_id", taken.task_id}, {"folder", taken.folder}, {"undo", taken.undo}};
  if (taken.why_not) out["why_not"] = *taken.why_not;
}

// An agent's own environment variable wins over its usual place under home. When HOME is unset,
// `home` stays empty, and `reason_off` then turns undo off for whatever folder it is asked about.
Store Store::everyday(const env::Env& env) {
  Store store;
  store.root = talk::dir(env) / "snapshots";
  auto home = env.get("HOME");
  store.home = home ? fs::path(*home) : fs::path();
  store.agents.claude = env_path(env, "CLAUDE_CONFIG_DIR").value_or(store.home / ".claude");
  auto codex = env_path(env, "CODEX_HOME");
  store.agents.codex = codex ? *codex / "sessions" : store.home / ".codex" / "sessions";
  store.agents.vibe = vibe::session::root(env);
  store.agents.opencode = opencode::session::find_program();
  if (auto grok = agent_homes::grok(env)) store.agents.grok = *grok / "sessions";
  store.agents.readers = session_readers();
  return store;
}

// The id becomes one folder name directly under `root`, and that folder is later removed as a
// whole, so it must not lead elsewhere. Slashes aren't in the allowed set, and refusing a leading
// dot rules out "." and "..". "task-1" gives root/task-1; "a/b", "..", an empty id and one of 101
// bytes give nullopt.
std::optional<fs::path> Store::task_dir(const std::string& task_id) const {
  if (task_id.empty() || task_id.size() > 100 || task_id.front() == '.') return std::nullopt;
  for (char c : task_id) {
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    if (!ok) return std::nullopt;
  }
  return root / task_id;
}

std::optional<std::string> cloud_reason(const fs::path& folder, const fs::path& home) {
  if (after::under(folder, home / "Library" / "Mobile Documents")) {
    return "It's in iCloud Drive, where files may be only in the cloud, so Vorn can't copy them to undo.";
  }
  if (after::under(folder, home / "Library" / "CloudStorage")) {
    return "It's in cloud storage, where files may be only online, so Vorn can't copy them to undo.";
  }
  // Desktop and Documents keep their usual paths under home while iCloud syncs them, so the two
  // path tests above don't catch them.
  if (auto desktop = synced(folder, home, "Desktop", "Desktop is")) return desktop;
  return synced(folder, home, "Documents", "Documents is");
}

// The first reason found is the answer, so the order counts. The path tests come first and the
// walk of the whole tree last, because it costs the most. The folder is resolved before it is
// judged, so a link inside home that points elsewhere is judged by where it leads. Nullopt means
// nothing stands against undo.
std::optional<std::string> Store::reason_off(const std::string& folder_text, bool check_size) const {
  auto folder = internal::canonical(folder_text);
  if (!folder) return "That folder isn't there.";
  if (!internal::is_folder(*folder)) return "That's a file, not a folder.";
  // Home is resolved as well, since the folder already is. If home were reached through a link, a
  // resolved folder would not match the unresolved home.
  fs::path real_home = internal::canonical(home).value_or(home);
  if (home.empty() || !after::under(*folder, real_home)) {
    return "It's outside your home folder, and undo only covers folders inside it.";
  }
  if (same_path(*folder, real_home)) return "Your whole home folder is too big to undo; pick a folder inside it.";
  // Before the first snapshot `root` may not exist yet, so it can't simply be resolved the way the
  // folder is.
  fs::path real_root = after::real_or_nearest(root);
  // Tested both ways round. A folder inside the store is refused, and so is one that holds it,
  // because its copy would take in the snapshots themselves. With the store at
  // /Users/me/data/snapshots, /Users/me/data is refused too.
  if (after::under(*folder, real_root) || after::under(real_root, *folder)) return "It holds Vorn's own snapshots.";
  // Must come before the Library test: both cloud places lie inside Library and would otherwise
  // get its more general sentence.
  if (auto cloud = cloud_reason(*folder, real_home)) return cloud;
  if (after::under(*folder, real_home / "Library")) return "It's inside Library, where apps keep their own files.";
  if (!tree::same_disk(*folder, real_root)) {
    return "It's on another disk, and undo only works on the disk Vorn keeps its copies on.";
  }
  // `before_task` leaves this out because `tree::take` does the same walk with the same limit, and
  // the tree would be read twice.
  if (check_size) {
    if (auto stop = tree::survey(*folder, limit)) return stop->words(limit);
  }
  return std::nullopt;
}

// Works in a fixed order: refuse, clean up, remove this task's earlier snapshot, copy, then write
// the record. The record comes last, so `undo` can say whether the copy was completed.
Taken Store::before_task(const std::string& task_id, const std::string& folder, std::uint64_t now) const {
  auto dir = task_dir(task_id);
  if (!dir) return {task_id, folder, false, "That task can't be named in a folder."};
  // A refusal here comes before anything is changed: no record is written, and an earlier snapshot
  // of the same task stays. If there is no record, a later `why_not` works the reason out again
  // from the folder.
  if (auto reason = reason_off(folder, false)) return {task_id, folder, false, *reason};
  clean_older_than(now, kMostAge);
  fs::path real = internal::canonical(folder).value_or(fs::path(folder));
  (void)make_writable_and_remove(*dir);
  std::optional<std::string> why;
  // The copy needs an empty place, as its `mkdir` calls and clones fail on names that exist; that
  // is why the task's folder was removed first. When the copy stops halfway, the part made is
  // removed but the task's folder is still used, to record why undo is off.
  if (auto stop = tree::take(real, *dir / "files", limit)) {
    (void)make_writable_and_remove(*dir / "files");
    why = stop->words(limit);
  }
  Record record{task_id, folder, utf8::lossy(real.native()), !why, why, now, std::nullopt};
  // A copy without its record can't be found by `record`, so it would take space for nothing. The
  // whole folder goes when saving fails.
  if (auto saved = save(*dir, record); !saved) {
    (void)make_writable_and_remove(*dir);
    return {task_id, folder, false, "Vorn couldn't keep the snapshot: " + saved.error().message() + "."};
  }
  return {record.task_id, record.folder, record.undo, record.why_not};
}

// Folders whose record can't be read are removed whatever their age. The count covers successful
// removals, so a folder that couldn't be removed isn't in it and is tried again next time.
std::size_t Store::clean_older_than(std::uint64_t now, std::uint64_t most_age) const {
  std::size_t removed = 0;
  for (const auto& entry : internal::entries(root)) {
    if (!internal::is_folder(entry)) continue;
    auto record = read_record(entry);
    // A time in the future counts as age 0, because the unsigned subtraction would wrap to a huge
    // age and remove a fresh snapshot. The limit itself is still kept: with 604,800 seconds, a
    // snapshot of exactly that age stays and one of 604,801 goes.
    if (record && (record->taken_at > now ? 0 : now - record->taken_at) <= most_age) continue;
    if (make_writable_and_remove(entry)) ++removed;
  }
  return removed;
}

std::expected<void, std::error_code> Store::save(const fs::path& dir, const Record& record) const {
  std::error_code ec;
  // This also makes `root` on the first snapshot, so the `chmod` below has to come after it.
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected(ec);
  chmod(root.c_str(), 0700);  // the store is the owner's alone; a failure changes nothing else
  return atomic_file::write(dir / "taken.json", record.text(), 0600);
}

std::expected<Record, std::string> Store::record(const std::string& task_id) const {
  auto dir = task_dir(task_id);
  if (!dir) return std::unexpected(kNoSnapshot);
  auto record = read_record(*dir);
  if (!record) return std::unexpected(kNoSnapshot);
  return *record;
}

// Nullopt means the task can be undone. Without a record the folder is examined as it is now, size
// included, so the answer may differ from what held when the task began.
std::optional<std::string> Store::why_not(const std::string& task_id, const std::string& folder) const {
  auto found = record(task_id);
  if (!found) return reason_off(folder, true).value_or(kNoSnapshot);
  if (found->undo) return std::nullopt;
  // A record with undo off and no reason still parses, so it needs a sentence of its own.
  return found->why_not.value_or("Undo was off for this task.");
}

std::uint64_t Store::space_used() const {
  std::uint64_t bytes = 0;
  for (const auto& entry : internal::entries(root)) {
    fs::path files = entry / "files";
    // A task whose undo is off has no "files" folder, so its walk fails and it adds nothing.
    auto map = tree::walk(files, std::nullopt, false);
    if (!map) continue;
    for (const auto& [path, kind] : *map) {
      // A clone shares its blocks with the original until one of them changes, so adding up file
      // lengths would overstate the space used.
      if (std::holds_alternative<tree::Kind::File>(kind.is)) bytes += clones::private_size(files / path);
    }
  }
  return bytes;
}

std::size_t Store::empty() const {
  std::size_t removed = 0;
  for (const auto& entry : internal::entries(root)) {
    if (internal::is_folder(entry) && make_writable_and_remove(entry)) ++removed;
  }
  return removed;
}

// Works in two passes, since removing an entry needs write and search permission on the folder
// that holds it. The first pass opens up the folders from the top down, the second removes the
// tree. A path that doesn't exist counts as success, because `remove_all` reports no error for it.
std::expected<void, std::error_code> make_writable_and_remove(const fs::path& path) {
  std::vector<fs::path> stack{path};
  while (!stack.empty()) {
    fs::path at = std::move(stack.back());
    stack.pop_back();
    if (!internal::is_folder(at)) continue;
    struct stat st {};
    // Done before the folder is listed, as one without read permission would show no entries and
    // its inner folders would be missed. The other bits stay: 0555 becomes 0755.
    if (lstat(at.c_str(), &st) == 0) chmod(at.c_str(), (st.st_mode & 07777) | 0700);
    for (auto& inner : internal::entries(at)) stack.push_back(std::move(inner));
  }
  std::error_code ec;
  fs::remove_all(path, ec);
  if (ec) return std::unexpected(ec);
  return {};
}

// The lock is taken twice, with the examination between. Two threads asking about the same folder
// at once may both examine it, and the later answer replaces the earlier one.
std::optional<std::string> undo_off_reason(const std::string& folder, clocks::Clock& clock) {
  auto& cache = off_cache();
  {
    auto held = cache.lock();
    auto found = held->find(folder);
    if (found != held->end() && clock.now() - found->second.first < kCacheLife) return found->second.second;
  }
  auto answer = Store::everyday().reason_off(folder, true);
  auto held = cache.lock();
  // Read again after the examination, so a long walk doesn't use up part of the answer's 30
  // seconds.
  auto now = clock.now();
  // Expired entries of all folders are dropped at each store, which keeps the map from growing
  // with folders no longer asked about.
  std::erase_if(*held, [&](const auto& entry) { return now - entry.second.first >= kCacheLife; });
  (*held)[folder] = {now, answer};
  return answer;
}

std::optional<std::string> undo_off_reason_at(std::string_view path, clocks::Clock& clock) {
  fs::path at(path);
  // With an error code, a path that can't be examined counts as no directory and the loop climbs
  // on instead of throwing. For /Users/me/app/new/x.txt with "new" not made yet, it stops at
  // /Users/me/app.
  std::error_code ec;
  while (at.has_relative_path() && !fs::is_directory(at, ec)) at = at.parent_path();
  return undo_off_reason(at.string(), clock);
}

Taken before_task(const std::string& task_id, const std::string& folder, const env::Env& env) {
  auto taken = Store::everyday(env).before_task(task_id, folder, unix_now());
  // The next question about this folder is then answered afresh, not from before the snapshot.
  // Just the entry with exactly this text is dropped.
  off_cache().with([&](Cache& cache) { cache.erase(folder); });
  return taken;
}

std::optional<std::string> why_not(const std::string& task_id, const std::string& folder, const env::Env& env) {
  return Store::everyday(env).why_not(task_id, folder);
}
std::uint64_t space_used(const env::Env& env) { return Store::everyday(env).space_used(); }
std::size_t empty(const env::Env& env) { return Store::everyday(env).empty(); }
std::expected<std::vector<tree::Change>, std::string> changes(const std::string& task_id, const env::Env& env) {
  return Store::everyday(env).changes(task_id);
}
std::expected<Plan, std::string> plan(const std::string& task_id, const env::Env& env) {
  return Store::everyday(env).plan(task_id);
}
std::expected<Restored, std::string> restore_choosing(const std::string& task_id,
                                                      const std::vector<std::string>& anyway, const env::Env& env) {
  return Store::everyday(env).restore(task_id, unix_now(), anyway);
}

}  // namespace snapshot

// The table of known outside agents and their inbox entries.
#include <map>
#include <set>

#include "base/utf8/utf8.h"
#include "elsewhere/changes.h"
#include "elsewhere/elsewhere.h"
#include "text/text.h"
#include "threads/threads.h"

namespace elsewhere {
namespace {

// The timer where no events are told.
constexpr auto kEvery = std::chrono::milliseconds(1500);
// After a scan, the events of this long make one next scan: busy agents
// rewrite their session files often, and this keeps the scans no more
// frequent than the timer's.
constexpr auto kGather = std::chrono::milliseconds(1500);

// Built on first use and reached only through with(), which takes the lock. The transparent
// std::less<> lets lookup search by string_view without making a string.
locks::Named<std::map<std::string, Known, std::less<>>>& table() {
  static locks::Named<std::map<std::string, Known, std::less<>>> known("elsewhere lock");
  return known;
}

Known known_of(const Found& f) {
  return Known{.started = f.started,
               .place = f.place,
               .session_id = f.session_id,
               .transcript = f.transcript,
               .waiting_for = f.waiting_for,
               .name = f.name,
               .kind = f.kind,
               .pid = f.pid};
}

}  // namespace

// Hands out a copy made under the lock, so the caller may keep it while update replaces the map.
std::optional<Known> lookup(std::string_view id) {
  return table().with([&](auto& known) -> std::optional<Known> {
    auto found = known.find(id);
    return found == known.end() ? std::nullopt : std::optional(found->second);
  });
}

// An agent without a session id matches nothing. Should two share one, the id that comes first in
// string order wins.
std::optional<std::string> pane_for_session(std::string_view session_id) {
  return table().with([&](auto& known) -> std::optional<std::string> {
    for (const auto& [id, agent] : known)
      if (agent.session_id == session_id) return id;
    return std::nullopt;
  });
}

std::expected<std::filesystem::path, std::string> transcript(std::string_view id) {
  auto agent = lookup(id);
  if (!agent) return std::unexpected("it isn't running any more");
  if (!agent->transcript) return std::unexpected("its conversation hasn't been written yet");
  return *agent->transcript;
}

std::vector<std::filesystem::path> transcripts() {
  return table().with([](auto& known) {
    std::vector<std::filesystem::path> paths;
    for (const auto& [id, agent] : known)
      if (agent.transcript) paths.push_back(*agent.transcript);
    return paths;
  });
}

// "/home/me/My App/" loses its last slash, leaves "My App" and becomes "my-app", or "my-app-2" if
// that is taken; "/" leaves nothing and becomes "agent". The inbox must stay locked until the name
// is entered, or another entry could take it.
std::string free_name(const std::string& cwd, const inbox::Inbox& inbox) {
  std::string_view folder = cwd;
  while (folder.size() > 1 && folder.ends_with('/')) folder.remove_suffix(1);
  const auto slash = folder.rfind('/');
  const std::string last = utf8::lossy(slash == folder.npos ? folder : folder.substr(slash + 1));
  std::string folded;
  std::string_view rest = last;
  while (auto c = text::first(rest)) {
    const char32_t small = c->value >= 'A' && c->value <= 'Z' ? c->value - 'A' + 'a' : c->value;
    const bool kept = (small >= 'a' && small <= 'z') || (small >= '0' && small <= '9') || small == '_';
    // Other characters become one hyphen each, so the name is plain ASCII and the cut at 40 below
    // can't split a character.
    folded += kept ? static_cast<char>(small) : '-';
    rest.remove_prefix(c->size);
  }
  const auto begin = folded.find_first_not_of('-');
  std::string name = begin == std::string::npos ? "" : folded.substr(begin, folded.find_last_not_of('-') - begin + 1);
  name = name.substr(0, 40);
  if (name.empty()) name = "agent";
  std::set<std::string, std::less<>> targets;
  for (const auto& entry : inbox.listed()) targets.insert(entry.target);
  if (!targets.contains(name)) return name;
  for (int n = 2;; ++n)
    if (std::string next = name + "-" + std::to_string(n); !targets.contains(next)) return next;
}

// The questions are rated first, before this function takes the inbox lock, since rated_outside is
// given the inbox itself. One hold of the lock then covers dropping, naming and entering. ids and
// questions run parallel to found.
void update(locks::Named<inbox::Inbox>& inbox, const std::vector<Found>& found, const Waiting& waiting) {
  std::vector<std::string> ids;
  std::vector<std::optional<question::Question>> questions;
  for (const auto& f : found) {
    ids.push_back(f.pane_id());
    questions.push_back(
        waiting ? inbox::rated_outside(inbox, {panex::Origin::Elsewhere, ids.back()}, waiting(ids.back()), f.cwd)
                : std::nullopt);
  }
  auto in = inbox.lock();
  // Agents that are gone leave before any naming, so their names are free for new ones.
  in->retain_panes(panex::Origin::Elsewhere, ids);
  std::map<std::string, Known, std::less<>> known;
  for (std::size_t i = 0; i < found.size(); ++i) {
    const Found& f = found[i];
    const inbox::Entry* entry = in->get(panex::Origin::Elsewhere, ids[i]);
    // An agent with an entry keeps its name. free_name also sees the entries made earlier in this
    // loop, so two new agents in a folder "app" become "app" and "app-2".
    const std::string name = entry ? entry->target : free_name(f.cwd, *in);
    in->upsert(panex::Origin::Elsewhere,
               panex::Agent{.name = name, .pane_id = ids[i], .agent = f.kind, .agent_status = f.state, .cwd = f.cwd},
               std::move(questions[i]));
    known.insert_or_assign(ids[i], known_of(f));
  }
  // Replaced whole, so a reader sees the old agents or the new, never a mix. The inbox lock is
  // still held here: code holding the table's lock mustn't take the inbox's, or the two could
  // deadlock.
  table().with([&](auto& table) { table = std::move(known); });
}

namespace {

// Where the agents' files change: Claude Code's session files, and Codex's
// rollouts a folder a day under year and month.
std::vector<Changes::Folder> watched_folders(Sources& sources) {
  std::vector<Changes::Folder> folders;
  if (auto home = sources.claude_home()) folders.push_back({*home / "sessions", 0});
  if (auto sessions = sources.codex_sessions()) folders.push_back({*sessions, 3});
  return folders;
}

}  // namespace

// The first scan runs on the caller's thread, so the table and the inbox are filled by the time
// this returns.
void watch_forever(locks::Shared<inbox::Inbox> inbox, Waiting waiting) {
  auto scan = std::make_shared<Scan>();
  Mac mac;
  auto changes = std::make_shared<Changes>(watched_folders(mac));
  auto found = scan->find(mac);
  update(*inbox, found, waiting);
  changes->follow(found);
  threads::spawn([inbox, scan, changes, waiting, found = std::move(found)]() mutable {
    Mac sources;
    for (;;) {
      Moved moved = Moved::any;
      if (changes->evented())
        moved = changes->wait(std::nullopt);
      else
        clocks::real().sleep(kEvery);
      if (moved == Moved::nothing) continue;
      // When files only grew, the same agents are kept and their rollouts read on. The timer path
      // leaves moved at any, so it makes a full scan.
      found = moved == Moved::grew ? scan->followed(std::move(found)) : scan->find(sources);
      update(*inbox, found, waiting);
      changes->follow(found);
      clocks::real().sleep(kGather);
    }
  });
}

}  // namespace elsewhere

/*
 * Gathers what the app's descriptions need and swaps it in as one finished set, so readers never
 * see half a refresh. A keeper thread wakes on a nudge, asks Pace how much work it is worth,
 * refreshes, records what it saw and then pauses. A refresh walks the current listing, gathers
 * afresh for entries that are new, changed or at work, and carries the earlier facts over for the
 * rest. The edits of agents at work are collected along the way and compared for overlaps at the
 * end. Without a keeper, the reader does a full refresh itself.
 */
#include "describing/describing.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "agent_view/agent_view.h"
#include "conductor/conductor.h"
#include "elsewhere/elsewhere.h"
#include "session/project.h"
#include "task/task.h"
#include "threads/threads.h"

namespace describing {

using agent_view::task_words;
using parts::Facts;
using parts::PaneKey;

namespace {

constexpr auto kAtMostEvery = std::chrono::milliseconds(200);
constexpr auto kWholeEvery = std::chrono::seconds(5);

// Each folder's project and branch, looked up once per refresh: agents
// often share a folder.
using Places = std::map<std::string, std::pair<session::Project, std::optional<std::string>>, std::less<>>;

// The returned reference stays valid while more folders are added, because std::map never moves
// its nodes. The branch is read at the project's root, not at the folder asked for.
const Places::mapped_type& place_of(Places& places, const std::string& folder) {
  auto at = places.find(folder);
  if (at != places.end()) return at->second;
  auto project = session::project_of(folder);
  auto branch = session::branch_of(project.root);
  return places.emplace(folder, std::pair(std::move(project), std::move(branch))).first->second;
}

bool works(const inbox::Entry& entry) { return entry.reported == panex::AgentState::Working; }
// What it edits counts for the overlaps.
bool at_work(const inbox::Entry& entry) { return entry.needs_you() || works(entry); }

// What changes outside the agent's conversation: its folder's project and
// branch, its task's words, its part of a split goal, where it runs.
void gather_around(const inbox::Entry& entry, const std::vector<task::Task>& tasks, Places& places, Facts& facts) {
  if (entry.cwd) {
    const auto& [project, branch] = place_of(places, *entry.cwd);
    facts.project = project;
    facts.branch = branch;
  }
  // The facts may be a copy from an earlier refresh, so the old task words are cleared first. They
  // are looked up only when the conversation doesn't say what was asked, which describe prefers
  // anyway.
  facts.task.reset();
  if (!(facts.summary && facts.summary->asked)) facts.task = task_words(entry.target, tasks);
  facts.mark = conductor::mark_of(entry.target);
  if (entry.origin == panex::Origin::Elsewhere) facts.known = elsewhere::lookup(entry.pane_id);
}

// Reads the entry's session, adds its edits to `working` if it is at work, then looks up its
// surroundings. The summary is filled in first because gather_around checks it to decide whether
// task words are needed.
Facts gather(Parts& service, const inbox::Entry& entry, const std::vector<task::Task>& tasks,
             std::vector<overlap::Agent>& working, Places& places) {
  Facts facts;
  std::optional<std::vector<session::Edited>> edits;
  const bool editing = at_work(entry);
  session::read_shared(service.sessions(), service.flockets().of(entry.origin), entry.pane_id, entry.kind, entry.cwd,
                       [&](session::Sessions& s, const session::Read& read) {
                         facts.summary = s.summary(read);
                         if (editing) edits = session::Sessions::edits(read, entry.cwd);
                       });
  // The files it edits by its transcript, with the one its waiting
  // question asks to change.
  if (auto waiting = overlap::waiting_edit(entry.question, entry.cwd); editing && (edits || waiting))
    working.push_back(overlap::Agent{
        .name = entry.target,
        .edits = overlap::with_waiting(edits ? std::move(*edits) : std::vector<session::Edited>{}, waiting),
        .folder = entry.cwd});
  gather_around(entry, tasks, places, facts);
  return facts;
}

std::vector<task::Task> all_tasks() {
  std::vector<task::Task> tasks;
  // A task may disappear between listing the ids and finding it, so a missing one is skipped.
  for (const auto& id : task::ids())
    if (auto found = task::find(id)) tasks.push_back(std::move(*found));
  return tasks;
}

}  // namespace

Pace::Refresh Pace::due(const std::shared_ptr<const inbox::Listing>& listing, clocks::Steady now) const {
  // The whole refresh is tested first: the first call lands here because whole_at_ is unset, and a
  // steady stream of changes can't keep it from coming due.
  if (!whole_at_ || now - *whole_at_ >= kWholeEvery) return Refresh::whole;
  // Listings are compared by pointer, not by content, so a new listing object counts as a change.
  // A working agent counts even when the listing is the same, since its transcript can grow
  // without touching the inbox.
  if (listing != seen_ || std::ranges::any_of(listing->entries, works)) return Refresh::changed;
  return Refresh::none;
}

void Pace::refreshed(Refresh refresh, std::shared_ptr<const inbox::Listing> listing, clocks::Steady now) {
  seen_ = std::move(listing);
  // Only a whole refresh restarts the 5 seconds; smaller ones in between leave them running.
  if (refresh == Refresh::whole) whole_at_ = now;
}

void refresh_kept(Parts& service, const inbox::Listing* unchanged_since, bool around) {
  // The shared listing, not a copy: the inbox lock is held only to take it.
  const auto shown = service.inbox().with([](inbox::Inbox& in) { return in.listing(); });
  const auto& listed = shown->entries;
  std::vector<std::pair<panex::Origin, std::string>> panes;
  for (const auto& entry : listed) panes.emplace_back(entry.origin, entry.pane_id);
  service.sessions().with([&](session::Sessions& s) { s.retain_panes(panes); });
  const auto tasks = all_tasks();
  const auto before = service.kept().found();
  // Holds pointers into the earlier listing, which must therefore outlive this call. Without an
  // earlier listing the map stays empty and every entry is gathered afresh.
  std::map<PaneKey, const inbox::Entry*> was;
  if (unchanged_since)
    for (const auto& entry : unchanged_since->entries) was.emplace(PaneKey(entry.origin, entry.pane_id), &entry);
  Found fresh;
  std::vector<overlap::Agent> working_ones;
  Places places;
  for (const auto& entry : listed) {
    PaneKey key(entry.origin, entry.pane_id);
    const auto then = was.find(key);
    const auto kept = before->facts.find(key);
    // Entries at work are gathered every time, even if unchanged: only gather fills working_ones,
    // so carrying one over would drop its edits from the overlaps.
    if (then == was.end() || at_work(entry) || kept == before->facts.end() || !same_but_waited(*then->second, entry)) {
      fresh.facts.insert_or_assign(std::move(key), gather(service, entry, tasks, working_ones, places));
      continue;
    }
    // A copy, because the earlier set may still be in a reader's hands.
    Facts facts = kept->second;
    if (around) gather_around(entry, tasks, places, facts);
    fresh.facts.insert_or_assign(std::move(key), std::move(facts));
  }
  fresh.overlaps = service.overlaps().with(
      [&](overlap::Tracker& t) { return nlohmann::json(t.update(working_ones, service.clock().now())); });
  // The new set holds listed entries only, so facts about agents that have gone fall away with the
  // old one.
  service.kept().replace(std::move(fresh));
}

void keep_descriptions(Parts service) {
  // Called before the thread starts, so that listings can already leave the refreshing to the
  // keeper.
  service.kept().keep();
  threads::spawn([service]() mutable {
    Pace pace;
    for (;;) {
      service.kept().wait_for_nudge();
      // The listing the refresh starts from, or one made after: a change
      // after it is seen as one at the next nudge.
      auto listing = service.inbox().with([](inbox::Inbox& in) { return in.listing(); });
      // Taken before the refresh and used for both due and refreshed, so the 5 seconds run from
      // the start of a whole refresh, not from its end.
      const auto now = service.clock().now();
      const auto refresh = pace.due(listing, now);
      if (refresh == Pace::Refresh::none) continue;  // a nudge with nothing to do costs no second wake-up
      // The raw pointer from seen() is kept alive by pace, so refreshed, which replaces that
      // listing, must come after this call.
      refresh_kept(service, pace.seen(), refresh == Pace::Refresh::whole);
      pace.refreshed(refresh, std::move(listing), now);
      // The pause follows the work, so the first nudge after a quiet spell is served at once and
      // only the following ones wait.
      service.clock().sleep(kAtMostEvery);
    }
  });
}

std::shared_ptr<const Found> kept_found(Parts& service) {
  // A refused nudge means that no keeper will do the work, so everything is gathered here, on the
  // caller's thread.
  if (!service.kept().nudge()) refresh_kept(service);
  return service.kept().found();
}

bool same_but_waited(const inbox::Entry& before, const inbox::Entry& now) {
  // Compares whole entries after levelling the one field, so whatever Entry's equality looks at
  // counts. Waits of 1,000 and 5,000 ms on otherwise equal entries still give true.
  inbox::Entry as_before = now;
  as_before.waited_ms = before.waited_ms;
  return as_before == before;
}

}  // namespace describing

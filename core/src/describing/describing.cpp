#include "describing/describing.h"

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

using parts::Facts;
using parts::PaneKey;
using agent_view::task_words;

namespace {

constexpr auto kAtMostEvery = std::chrono::milliseconds(200);

// Each folder's project and branch, looked up once per refresh: agents
// often share a folder.
using Places = std::map<std::string, std::pair<session::Project, std::optional<std::string>>, std::less<>>;

const Places::mapped_type& place_of(Places& places, const std::string& folder) {
  auto at = places.find(folder);
  if (at != places.end()) return at->second;
  auto project = session::project_of(folder);
  auto branch = session::branch_of(project.root);
  return places.emplace(folder, std::pair(std::move(project), std::move(branch))).first->second;
}

Facts gather(Parts& service, const inbox::Entry& entry, const std::vector<task::Task>& tasks,
             std::vector<overlap::Agent>& working, Places& places) {
  Facts facts;
  std::optional<std::vector<session::Edited>> edits;
  const bool at_work = entry.needs_you() || entry.reported == panex::AgentState::Working;
  session::read_shared(service.sessions(), service.flockets().of(entry.origin), entry.pane_id, entry.kind, entry.cwd,
                       [&](session::Sessions& s, const session::Read& read) {
                         facts.summary = s.summary(read);
                         if (at_work) edits = session::Sessions::edits(read, entry.cwd);
                       });
  // The files it edits by its transcript, with the one its waiting
  // question asks to change.
  if (auto waiting = overlap::waiting_edit(entry.question, entry.cwd); at_work && (edits || waiting))
    working.push_back(overlap::Agent{
        .name = entry.target,
        .edits = overlap::with_waiting(edits ? std::move(*edits) : std::vector<session::Edited>{}, waiting),
        .folder = entry.cwd});
  if (entry.cwd) {
    const auto& [project, branch] = place_of(places, *entry.cwd);
    facts.project = project;
    facts.branch = branch;
  }
  if (!(facts.summary && facts.summary->asked)) facts.task = task_words(entry.target, tasks);
  facts.mark = conductor::mark_of(entry.target);
  if (entry.origin == panex::Origin::Elsewhere) facts.known = elsewhere::lookup(entry.pane_id);
  return facts;
}

}  // namespace

void refresh_kept(Parts& service) {
  // The shared listing, not a copy: the inbox lock is held only to take it.
  const auto shown = service.inbox().with([](inbox::Inbox& in) { return in.listing(); });
  const auto& listed = shown->entries;
  std::vector<std::pair<panex::Origin, std::string>> panes;
  for (const auto& entry : listed) panes.emplace_back(entry.origin, entry.pane_id);
  service.sessions().with([&](session::Sessions& s) { s.retain_panes(panes); });
  std::vector<task::Task> tasks;
  for (const auto& id : task::ids())
    if (auto found = task::find(id)) tasks.push_back(std::move(*found));
  Found fresh;
  std::vector<overlap::Agent> working;
  Places places;
  for (const auto& entry : listed)
    fresh.facts.insert_or_assign(PaneKey(entry.origin, entry.pane_id), gather(service, entry, tasks, working, places));
  fresh.overlaps = service.overlaps().with(
      [&](overlap::Tracker& t) { return nlohmann::json(t.update(working, service.clock().now())); });
  service.kept().replace(std::move(fresh));
}

void keep_descriptions(Parts service) {
  service.kept().keep();
  threads::spawn([service]() mutable {
    for (;;) {
      service.kept().wait_for_nudge();
      refresh_kept(service);
      service.clock().sleep(kAtMostEvery);
    }
  });
}

std::shared_ptr<const Found> kept_found(Parts& service) {
  if (!service.kept().nudge()) refresh_kept(service);
  return service.kept().found();
}

}  // namespace describing

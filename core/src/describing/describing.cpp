#include "describing/describing.h"

#include <chrono>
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

Facts gather(Parts& service, const inbox::Entry& entry, const std::vector<task::Task>& tasks,
             std::vector<overlap::Agent>& working) {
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
    facts.project = session::project_of(*entry.cwd);
    facts.branch = session::branch_of(facts.project->root);
  }
  if (!(facts.summary && facts.summary->asked)) facts.task = task_words(entry.target, tasks);
  facts.mark = conductor::mark_of(entry.target);
  if (entry.origin == panex::Origin::Elsewhere) facts.known = elsewhere::lookup(entry.pane_id);
  return facts;
}

}  // namespace

void refresh_kept(Parts& service) {
  const auto listed = service.inbox().with([](inbox::Inbox& in) { return in.listed(); });
  std::vector<std::pair<panex::Origin, std::string>> panes;
  for (const auto& entry : listed) panes.emplace_back(entry.origin, entry.pane_id);
  service.sessions().with([&](session::Sessions& s) { s.retain_panes(panes); });
  std::vector<task::Task> tasks;
  for (const auto& id : task::ids())
    if (auto found = task::find(id)) tasks.push_back(std::move(*found));
  Found fresh;
  std::vector<overlap::Agent> working;
  for (const auto& entry : listed)
    fresh.facts.insert_or_assign(PaneKey(entry.origin, entry.pane_id), gather(service, entry, tasks, working));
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

/*
 * Sweeps the listed agents and the tasks and feeds what it finds to the away log. look_away
 * gathers the looks and the finished tasks first, then hands them to observe() and keep_tasks() in
 * one hold of the log's lock. What an agent last said is fetched through a callback, only once
 * observe() finds that its turn ended.
 */
#include "away_watch/away_watch.h"

#include <algorithm>

#include "away/away.h"
#include "inbox/inbox.h"
#include "session/project.h"
#include "talk/talk.h"
#include "task/task.h"
#include "task_start/recap.h"
#include "threads/threads.h"

namespace away_watch {

using parts::Parts;

namespace {

// The question's words, as the away summary shows them.
std::string question_text(const question::Question& q) {
  for (const auto* text : {&q.detail, &q.prompt, &q.subject})
    if (*text && !(*text)->empty()) return **text;
  return "Waiting for an answer";
}

// needs_you() is asked before the reported state, so an entry that reports Working but needs the
// person counts as needs_you.
away::Now now_of(const inbox::Entry& entry) {
  if (entry.needs_you()) return away::Now::needs_you;
  switch (entry.reported) {
    case panex::AgentState::Working:
      return away::Now::working;
    case panex::AgentState::Done:
      return away::Now::done;
    case panex::AgentState::Blocked:
      return away::Now::needs_you;
    default:
      return away::Now::idle;
  }
}

// The entry's project as the description keeper found it, or looked up now
// for an agent it hasn't described yet.
session::Project project_of(const parts::Found& found, const inbox::Entry& entry) {
  const auto& project = parts::facts_of(found, entry).project;
  // The folder is dereferenced without a test here, so a caller must have checked that the entry
  // has one, as both callers do.
  return project ? *project : session::project_of(*entry.cwd);
}

}  // namespace

std::shared_ptr<const inbox::Listing> watched(Parts& service) {
  return service.inbox().with([](inbox::Inbox& in) { return in.listing(); });
}

std::vector<talk::Message> talk_waiting(Parts& service) {
  return service.talk().with([](talk::Talk& book) { return book.waiting(); });
}

std::vector<away::Look> looks(const std::vector<inbox::Entry>& entries, const std::vector<talk::Message>& waiting,
                              const parts::Found& found) {
  std::vector<away::Look> out;
  for (const inbox::Entry& entry : entries) {
    away::Look look{entry.target, std::nullopt, std::nullopt, now_of(entry)};
    if (entry.cwd) look.project = project_of(found, entry).name;
    auto sent = std::ranges::find(waiting, entry.target, [](const talk::Message& m) { return m.from.name; });
    // A waiting message outranks even a reported Working. The entry's own question, if it has one,
    // still goes before the message's text.
    if (sent != waiting.end()) look.now = away::Now::needs_you;
    if (look.now == away::Now::needs_you) {
      if (entry.question)
        look.question = question_text(*entry.question);
      else if (sent != waiting.end())
        look.question = sent->text;
    }
    out.push_back(std::move(look));
  }
  return out;
}

std::vector<away::TaskDone> done_tasks(Parts& service, const std::vector<std::string>& ids,
                                       const std::set<std::string>& told) {
  std::vector<away::TaskDone> out;
  for (const auto& id : ids) {
    if (told.contains(id)) continue;
    auto recap = task_start::recap_seen(service, id);
    // A recap without an agent is passed over, as an event is kept under an agent's name.
    if (!recap || recap->state != task::State::done || recap->agent.empty()) continue;
    away::TaskDone done{id, recap->agent, recap->folder, recap->line, {}, recap->changed, recap->failed};
    // The recap gives the count, the record the list of changes; without a finished record the
    // list stays empty while the count still stands.
    if (auto record = task::find(id); record && record->finished) done.changes = record->finished->changes;
    out.push_back(std::move(done));
  }
  return out;
}

void look_away(Parts& service) {
  const auto shown = watched(service);
  const auto& entries = shown->entries;
  const auto found = service.kept().found();
  const auto seen = looks(entries, talk_waiting(service), *found);
  // The same ids serve done_tasks and keep_tasks, so an id just noted by observe() isn't dropped
  // in the same sweep.
  const auto ids = task::ids();
  // Only the tasks the log hasn't noted are recapped: a finish is told once.
  const auto told = away::shared().with([](away::Log& log) { return log.told; });
  const auto done = done_tasks(service, ids, told);
  // Called inside observe(), so summary() runs while the away log is locked. It refers to locals
  // of this sweep and must not be kept past it.
  away::TurnOf turn_of = [&](const std::string& agent) -> std::optional<away::Turn> {
    auto entry = std::find_if(entries.begin(), entries.end(), [&](const inbox::Entry& e) { return e.target == agent; });
    if (entry == entries.end()) return std::nullopt;
    away::Turn turn;
    if (auto about = summary(service, *entry)) {
      turn.last_said = about->last_said;
      turn.changed = about->edited;
    }
    if (entry->cwd) turn.root = project_of(*found, *entry).root;
    return turn;
  };
  const std::uint64_t now = wall_seconds(service);
  away::shared().with([&](away::Log& log) {
    log.observe(now, seen, done, turn_of);
    log.keep_tasks(ids);
  });
}

void watch_away(Parts& service) {
  // The service is captured by copy, as the thread outlives this call.
  threads::spawn([service]() mutable {
    for (;;) {
      service.clock().sleep(std::chrono::seconds(2));
      look_away(service);
    }
  });
}

}  // namespace away_watch

/*
 * Turns successive looks at agents into a log of events, and a stretch of that log into a summary.
 * observe() compares each look with the state kept from the sweep before, notes the changes, then
 * the finished tasks, prunes, and saves if something changed. A finished task takes over the
 * agent's recent turn where there is one, so the same work isn't told twice. summary() only reads
 * the log: it merges finishes by task or agent and lists who ran.
 */
#include <algorithm>
#include <map>

#include "away/away.h"
#include "base/utf8/utf8.h"

namespace away {
namespace {

// A time ahead of the clock counts as age 0: 100 - 105 would wrap to a huge unsigned number and
// get a fresh event pruned.
std::uint64_t age(std::uint64_t now, std::uint64_t at) { return now > at ? now - at : 0; }

std::vector<task::Change> first_files(const std::vector<task::Change>& files) {
  return {files.begin(), files.begin() + static_cast<std::ptrdiff_t>(std::min(files.size(), kFilesKept))};
}

// The last component of a task's folder, as its project; none for "/".
std::optional<std::string> folder_name(std::string_view folder) {
  while (folder.size() > 1 && folder.ends_with('/')) folder.remove_suffix(1);
  auto name = std::filesystem::path(folder).filename().string();
  if (name.empty() || name == "/" || name == "." || name == "..") return std::nullopt;
  return utf8::lossy(name);
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::vector<std::string> dedup(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const auto& text : texts)
    if (!contains(out, text)) out.push_back(text);
  return out;
}

std::string relative(const std::string& path, const std::optional<std::string>& root) {
  if (!root) return path;
  std::string_view base = *root;
  while (base.ends_with('/')) base.remove_suffix(1);
  // The slash check keeps siblings apart: with root "/w/app", "/w/app/a.cpp" becomes "a.cpp" and
  // "/w/apple/a.cpp" stays whole. A root of "/" leaves an empty base, and the path stays as it is.
  if (base.empty() || path.size() <= base.size() || !path.starts_with(base) || path[base.size()] != '/') return path;
  return path.substr(base.size() + 1);
}

void Log::observe(std::uint64_t now, const std::vector<Look>& looks, const std::vector<TaskDone>& done,
                  const TurnOf& turn_of) {
  const std::size_t count = events.size();
  const auto agents_before = agents;
  const auto told_before = told;

  std::map<std::string, Now> seen;
  for (const Look& look : looks) {
    auto known = agents.find(look.agent);
    // Unset for an agent the last sweep didn't see, and unset differs from every state: a first
    // look at working or needs_you notes an event, one at done or idle doesn't.
    std::optional<Now> before;
    if (known != agents.end()) before = known->second;
    std::optional<What> what;
    if (look.now == Now::working && before != Now::working)
      what = What{What::Worked{}};
    else if (look.now == Now::needs_you && before != Now::needs_you)
      what = What{What::Asked{look.question.value_or("")}};
    else if (((look.now == Now::done || look.now == Now::idle) && before == Now::working) ||
             (look.now == Now::done && before == Now::needs_you))
      what = What{turn(look.agent, turn_of)};
    if (what) events.push_back({now, look.agent, look.project, std::move(*what)});
    seen[look.agent] = look.now;
  }
  // An agent missing from the looks is forgotten here and counts as new when it returns.
  agents = std::move(seen);

  // Done after the looks, so a turn that ended in this same sweep is already among the events for
  // task_done to take over.
  for (const TaskDone& task : done)
    if (told.insert(task.id).second) task_done(now, task);
  prune(now);
  // A task that takes over a turn leaves the event count as it was; the change in the told ids is
  // what gets it saved.
  if (events.size() != count || agents != agents_before || told != told_before) (void)save();
}

What::Finished Log::turn(const std::string& agent, const TurnOf& turn_of) const {
  What::Finished out;
  auto known = turn_of ? turn_of(agent) : std::nullopt;
  std::vector<std::string> paths;
  if (known) {
    for (const auto& file : known->changed) paths.push_back(relative(file, known->root));
    if (known->last_said) out.line = task::first_sentence(*known->last_said).value_or("");
  }
  if (out.line.empty()) out.line = "Done.";
  // Done after relative(), so an absolute and a relative spelling of one file count once. The
  // count covers all of them, while the list stops at kFilesKept.
  paths = dedup(paths);
  out.changed = paths.size();
  for (std::size_t i = 0; i < paths.size() && i < kFilesKept; ++i) out.files.push_back({paths[i], "edited"});
  return out;
}

// Looks from the newest event back for a turn of this agent that no task has taken and that is at
// most kTurnBecomesTask old. That event keeps its time and project and gets the task's result; if
// there is none, a new event is added.
void Log::task_done(std::uint64_t now, const TaskDone& task) {
  What::Finished finished{task.line, task.changed, first_files(task.changes), task.id, task.folder, task.failed};
  for (auto event = events.rbegin(); event != events.rend(); ++event) {
    auto* turn = std::get_if<What::Finished>(&event->what.value);
    if (event->agent != task.agent || turn == nullptr || turn->task_id || age(now, event->at) > kTurnBecomesTask)
      continue;
    *turn = std::move(finished);
    return;
  }
  events.push_back({now, task.agent, folder_name(task.folder), What{std::move(finished)}});
}

// Forgets the ids that are no longer listed, so the set doesn't grow without end; an id dropped
// here counts as untold if it comes back.
void Log::keep_tasks(const std::vector<std::string>& ids) {
  const std::size_t before = told.size();
  std::erase_if(told, [&](const std::string& id) { return !contains(ids, id); });
  if (told.size() != before) (void)save();
}

void Log::prune(std::uint64_t now) {
  std::erase_if(events, [&](const Event& e) { return age(now, e.at) > kKeptFor; });
  if (events.size() > kEventsKept)
    events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(events.size() - kEventsKept));
}

Summary Log::summary(std::uint64_t since, std::uint64_t until, std::vector<Waiting> waiting,
                     const std::vector<std::string>& still_working) const {
  Summary out;
  out.since = since;
  out.until = until;
  std::vector<const Event*> window;
  for (const Event& e : events)
    if (e.at >= since && e.at <= until) window.push_back(&e);

  // Newest first, so an entry shows the latest result and older ones only raise its turns: three
  // turns of one agent give one entry with the third's line and turns 3.
  for (auto e = window.rbegin(); e != window.rend(); ++e) {
    const auto* done = std::get_if<What::Finished>(&(*e)->what.value);
    if (done == nullptr) continue;
    auto same = std::find_if(out.finished.begin(), out.finished.end(), [&](const Finished& f) {
      return done->task_id ? f.task_id == done->task_id : !f.task_id && f.agent == (*e)->agent;
    });
    if (same != out.finished.end()) {
      ++same->turns;
      continue;
    }
    out.finished.push_back({(*e)->agent, (*e)->project, (*e)->at, done->line, done->changed, done->files, done->task_id,
                            done->folder, done->failed, 1});
  }
  // An agent's turns give way to the task it finished.
  std::set<std::string> with_task;
  for (const Finished& f : out.finished)
    if (f.task_id) with_task.insert(f.agent);
  std::erase_if(out.finished, [&](const Finished& f) { return !f.task_id && with_task.contains(f.agent); });

  // An agent still watched that was already working when the window began
  // ran in it too, though nothing of it may be noted inside: it comes first.
  if (since <= until) {
    std::map<std::string, bool> working_at_start;
    // A later event overwrites an earlier one, so the last before the window decides: worked at 10
    // and finished at 20 gives false for a window from 30.
    for (const Event& e : events)
      if (e.at < since) working_at_start[e.agent] = std::holds_alternative<What::Worked>(e.what.value);
    for (const Event& e : events)
      if (e.at < since && working_at_start[e.agent] && agents.contains(e.agent) && !contains(out.ran, e.agent))
        out.ran.push_back(e.agent);
  }
  for (const Event* e : window)
    if (!std::holds_alternative<What::Asked>(e->what.value) && !contains(out.ran, e->agent))
      out.ran.push_back(e->agent);
  for (const auto& name : out.ran)
    if (contains(still_working, name)) out.still_working.push_back(name);
  for (Waiting& w : waiting)
    w.is_new = std::any_of(window.begin(), window.end(), [&](const Event* e) {
      return e->agent == w.agent && std::holds_alternative<What::Asked>(e->what.value);
    });
  out.waiting = std::move(waiting);
  // Summed after the agents' turns gave way, so the files of a dropped turn aren't added to those
  // of its task.
  for (const Finished& f : out.finished) out.files += f.changed;
  out.happened = !window.empty();
  return out;
}

}  // namespace away

// The inbox window's arrangement for one scope, the task recaps beside the
// agents, and the window's own selection moves.
#include "vornkit/cloud_kit/cloud_welcome.h"
#include "vornkit/surroundings/surroundings.h"

#include <algorithm>

namespace VornKit {

using VornShared::Entry;
using VornShared::TaskRecap;

// Splits the rows the scope shows into those of conductor runs and the rest, lays the rest out in
// sections with the recaps of unlisted agents, and records in `order` the sequence in which the
// entries stand.
InboxShown InboxModel::inboxShown(const InboxScope& scope, bool showingQuiet, VornShared::Date now) const {
  std::set<std::string> runs;
  // Only runs the tasks model lists now count, so an entry marked with any other run falls through
  // to the ordinary sections.
  for (const auto& run : tasksModel().conductor.get()) runs.insert(run.runId);
  InboxShown out{.showsQuiet = showingQuiet};
  std::vector<Entry> rest;
  auto listed = rows();
  // Taken from the whole listing, before the scope filters it and before the loop moves entries
  // out. An agent whose row lies outside the scope is therefore still listed, and its tasks don't
  // turn up as lone recaps.
  auto lone = loneRecaps(listed);
  for (auto& entry : listed) {
    if (!scope.shows(entry)) continue;
    if (entry.conductor && runs.contains(entry.conductor->run))
      out.conducted.push_back(std::move(entry));
    else
      rest.push_back(std::move(entry));
  }
  auto parts = tasksModel().partTasks();
  std::set<std::string> ready;
  for (const auto& task : tasksModel().tasks.get())
    if (isReady(task) && !parts.contains(task.taskId)) ready.insert(task.agent);
  std::vector<TaskRecap> recaps;
  for (auto& recap : lone)
    if (scope.shows(recap)) recaps.push_back(std::move(recap));
  out.sections = InboxLayout::sections(std::move(rest), recaps, ready, now);
  // Quiet entries are counted even when hidden, so the reserve is an upper bound: 2 conducted, 3
  // entries and 2 quiet reserve 7, and `order` ends with 5 unless showingQuiet.
  std::size_t ordered = out.conducted.size();
  for (const auto& section : out.sections) ordered += section.entries.size() + section.quiet.size();
  out.order.reserve(ordered);
  out.order.insert(out.order.end(), out.conducted.begin(), out.conducted.end());
  for (const auto& section : out.sections) {
    out.order.insert(out.order.end(), section.entries.begin(), section.entries.end());
    if (showingQuiet) out.order.insert(out.order.end(), section.quiet.begin(), section.quiet.end());
  }
  return out;
}

// Walks the tasks from the back, so the last one in the model comes first, and skips those
// partTasks() names.
std::vector<TaskRecap> InboxModel::recaps(const Entry& of) const {
  auto parts = tasksModel().partTasks();
  std::vector<TaskRecap> out;
  for (auto task = tasksModel().tasks.get().rbegin(); task != tasksModel().tasks.get().rend(); ++task)
    if (task->agent == of.target && !parts.contains(task->taskId)) out.push_back(*task);
  return out;
}

std::vector<TaskRecap> InboxModel::loneRecaps() const { return loneRecaps(rows()); }

// A task is lone when no given row has its agent as target; the caller decides which rows count.
std::vector<TaskRecap> InboxModel::loneRecaps(const std::vector<Entry>& rows) const {
  std::set<std::string> listed;
  for (const auto& entry : rows) listed.insert(entry.target);
  auto parts = tasksModel().partTasks();
  std::vector<TaskRecap> out;
  for (auto task = tasksModel().tasks.get().rbegin(); task != tasksModel().tasks.get().rend(); ++task)
    if (!listed.contains(task->agent) && !parts.contains(task->taskId)) out.push_back(*task);
  return out;
}

// Clamps at both ends without wrapping: in five entries, 3 plus a step of 4 gives 4. With no
// selection, or one not in `within`, it takes the first entry whatever the step.
void InboxModel::move(int step, const std::vector<Entry>& within) {
  if (within.empty()) return;
  selectionChosen.set(true);
  long at = 0;
  if (const auto& current = selection.get()) {
    auto found = std::find_if(within.begin(), within.end(), [&](const Entry& e) { return e.id() == *current; });
    if (found != within.end())
      at = std::clamp<long>(found - within.begin() + step, 0, static_cast<long>(within.size()) - 1);
  }
  selection.set(within[at].id());
}

// Prefers an entry that needs the person and has no held answer, then one that needs them at all,
// then simply the first; nothing only when the list is empty.
std::optional<std::string> InboxModel::firstToAnswer(const std::vector<Entry>& entries) const {
  auto waits = [](const Entry& e) { return e.needsYou; };
  auto free = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return waits(e) && !heldAnswer(e); });
  if (free == entries.end()) free = std::find_if(entries.begin(), entries.end(), waits);
  if (free == entries.end()) free = entries.begin();
  if (free == entries.end()) return std::nullopt;
  return free->id();
}

// A selection still in the list keeps its chosen flag too; a replacement is marked as not chosen,
// so inboxOpened may replace it again.
void InboxModel::keepSelection(const std::vector<Entry>& within) {
  const auto& current = selection.get();
  if (current && std::any_of(within.begin(), within.end(), [&](const Entry& e) { return e.id() == *current; })) return;
  selection.set(firstToAnswer(within));
  selectionChosen.set(false);
}

void InboxModel::inboxOpened(const std::vector<Entry>& entries) {
  if (!selectionChosen.get()) selection.set(std::nullopt);
  keepSelection(entries);
}

void InboxModel::dismissNotice() { notice.set(std::nullopt); }

bool InboxModel::usedCloud() const {
  // The welcome is saved with every change, the status lives in the
  // surroundings; the set-up run is the cloud model's, above this one, and
  // it reads a status as it goes.
  if (CloudWelcome::load(&surroundings().defaults()).started || surroundings().cloud.get()) return true;
  // Only a string counts; a missing value or one of another type reads as never used.
  auto room = surroundings().defaults().object("vorn.cloudRoom");
  return room && room->is_string();
}

}  // namespace VornKit

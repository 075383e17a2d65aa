// The inbox panel from the keyboard and the pointer: one selected entry,
// moved by steps, acted on with Enter, finished entries cleared from view;
// and the tidying after each poll that keeps the selection, the cleared
// marks and the refusals in step with the new inbox. The selection is an
// entry's id, so it survives reordering.
#include "vornkit/surroundings/surroundings.h"

#include <algorithm>

namespace VornKit {

using VornShared::AgentState;
using VornShared::Entry;

namespace {

std::vector<std::string> ids(const std::vector<Entry>& entries) {
  std::vector<std::string> out;
  out.reserve(entries.size());
  for (const auto& entry : entries) out.push_back(entry.id());
  return out;
}

// An entry reported done that still needs the person is not finished, so neither clearSelected nor
// clearFinished hides it.
bool isFinished(const Entry& entry) { return entry.reported == AgentState::done && !entry.needsYou; }

}  // namespace

// Starts with a suggested entry that doesn't count as chosen: chosen() stays empty until the
// person moves or selects.
void InboxModel::panelOpened() {
  selectionChosen.set(false);
  selection.set(firstToAnswer(rows()));
}

void InboxModel::move(int step) { move(step, rows()); }

void InboxModel::select(const Entry& entry) {
  selection.set(entry.id());
  selectionChosen.set(true);
}

std::optional<Entry> InboxModel::chosen() const {
  if (!selectionChosen.get()) return std::nullopt;
  return selected();
}

void InboxModel::activate(const Entry& entry) {
  select(entry);
  surroundings().markRead(entry);
}

// What Enter does depends on the row, tried in this order: a held answer goes out now, a form that
// needs the person is submitted, and anything else is activated.
void InboxModel::enter() {
  auto row = selected();
  if (!row) return;
  if (auto answer = heldAnswer(*row)) {
    // The waiting job is cancelled and forgotten before delivery is posted, so that it doesn't
    // deliver the same answer as well.
    auto jobs = holding.get();
    if (auto job = jobs.find(answer->id); job != jobs.end()) {
      job->second->cancel();
      jobs.erase(job);
      holding.set(std::move(jobs));
    }
    // Delivery runs from the main queue after enter() has returned; the weak pointer lets the
    // model go away before then.
    surroundings().mainQueue().post([weak = weak_from_this(), id = answer->id] {
      if (auto model = weak.lock()) model->deliver(id);
    });
    return;
  }
  if (takesSeveralAnswers(*row) && row->needsYou) return submit(*row, std::nullopt);
  activate(*row);
}

void InboxModel::clearSelected() {
  auto row = selected();
  if (row && isFinished(*row)) clear({*row});
}

void InboxModel::clearFinished() {
  std::vector<Entry> finished;
  for (auto& entry : shown())
    if (isFinished(entry)) finished.push_back(std::move(entry));
  clear(finished);
}

void InboxModel::clear(const std::vector<Entry>& entries) {
  if (entries.empty()) return;
  // Taken before the marks change, because settleSelection needs the old order to find the
  // neighbour of a row that disappears.
  auto old = ids(rows());
  auto marks = cleared.get();
  for (const auto& entry : entries) {
    // The mark remembers the state the entry was cleared in, which tidyAfterPoll compares with the
    // new one.
    marks[entry.id()] = entry.reported;
    surroundings().markRead(entry);
  }
  cleared.set(std::move(marks));
  settleSelection(old);
  shownOrder.set(ids(rows()));
}

// Moves a vanished selection to the next old row that survives, else to the last row. With a, b,
// c, d before and a, d now, b gives way to d; if only a, b, c remain, d gives way to c. No rows
// left means no selection.
void InboxModel::settleSelection(const std::vector<std::string>& old) {
  auto now = ids(rows());
  const auto& current = selection.get();
  if (!current || std::find(now.begin(), now.end(), *current) != now.end()) return;
  std::optional<std::string> taken;
  if (auto at = std::find(old.begin(), old.end(), *current); at != old.end()) {
    auto after = std::find_if(
        at + 1, old.end(), [&](const std::string& id) { return std::find(now.begin(), now.end(), id) != now.end(); });
    if (after != old.end()) taken = *after;
  }
  if (!taken && !now.empty()) taken = now.back();
  selection.set(taken);
  selectionChosen.set(false);
}

void InboxModel::tidyAfterPoll() {
  const std::vector<Entry> none;
  const auto& entries = surroundings().inbox.get() ? surroundings().inbox.get()->entries : none;
  auto first = [&](const std::string& id) -> const Entry* {
    auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.id() == id; });
    return found == entries.end() ? nullptr : &*found;
  };

  // A mark lapses once its entry is gone, reports another state or needs the person.
  std::map<std::string, AgentState> marks;
  for (const auto& [id, state] : cleared.get())
    if (std::any_of(entries.begin(), entries.end(),
                    [&](const Entry& e) { return e.id() == id && e.reported == state && !e.needsYou; }))
      marks.emplace(id, state);
  cleared.set(std::move(marks));

  std::map<std::string, Refusal> kept;
  for (const auto& [id, refusal] : refusals.get()) {
    const Entry* entry = first(id);
    if (!entry) continue;
    // A refusal stays only while the entry asks the question it was about, or still asks nothing
    // if there was none.
    bool same = refusal.question ? entry->question && entry->question->id == refusal.question->id : !entry->question;
    if (same) kept.emplace(id, refusal);
  }
  refusals.set(std::move(kept));

  std::map<std::string, std::string> still;
  for (const auto& [id, question] : answered.get())
    if (const Entry* entry = first(id); entry && stillAnswered(*entry)) still.emplace(id, question);
  answered.set(std::move(still));

  // shownOrder still holds the rows from before this poll, so it must be used here before the next
  // line replaces it.
  settleSelection(shownOrder.get());
  shownOrder.set(ids(rows()));
  confirmReview();
}

}  // namespace VornKit

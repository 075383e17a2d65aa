// The inbox as the panel shows it: the entries not cleared, grouped by
// project in the order of the rows, the selected one, and the counts.
#include "vornkit/inbox/inbox_model.h"

#include "vornkit/surroundings/surroundings.h"
#include "vornshared/words/localized.h"

#include <algorithm>
#include <iterator>

namespace VornKit {

using VornShared::AgentState;
using VornShared::Entry;
using VornShared::InboxList;
using VornShared::L;

// Builds the list from the last poll on each call, and is empty until there is one. The groups,
// the rows and the working and done counts all start from here, so clearing or answering an entry
// affects them together.
std::vector<Entry> InboxModel::shown() const {
  std::vector<Entry> out;
  if (!surroundings().inbox.get()) return out;
  out.reserve(surroundings().inbox.get()->entries.size());
  for (const auto& entry : surroundings().inbox.get()->entries) {
    auto mark = cleared.get().find(entry.id());
    // A cleared entry stays hidden only while it reports the state it had then: cleared as done,
    // it returns once it reports working.
    if (mark != cleared.get().end() && mark->second == entry.reported) continue;
    out.push_back(entry);
    // An answer sent: its agent works on it, whatever the screen still reads.
    if (!heldAnswer(entry) && stillAnswered(entry)) {
      // Only the copy in out changes. The polled entry keeps its question, which stillAnswered
      // needs to tell an old one from a new one.
      out.back().needsYou = false;
      out.back().question.reset();
      out.back().reported = AgentState::working;
    }
  }
  return out;
}

// A missing or unsure question can't prove that the agent moved on, so the answer still stands.
// With q1 answered, only a question read for sure under another id, say q2, ends it.
bool InboxModel::stillAnswered(const Entry& entry) const {
  auto mark = answered.get().find(entry.id());
  if (mark == answered.get().end() || !entry.needsYou) return false;
  const auto& question = entry.question;
  return !question || question->confidence == VornShared::Confidence::unsure || question->id == mark->second;
}

std::vector<Entry> InboxModel::rows() const {
  std::vector<Entry> out;
  auto all = groups();
  std::size_t count = 0;
  for (const auto& group : all) count += group.entries.size();
  out.reserve(count);
  for (auto& group : all) std::move(group.entries.begin(), group.entries.end(), std::back_inserter(out));
  return out;
}

// Looks among the rows, so a selection whose entry was cleared or has gone gives none.
std::optional<Entry> InboxModel::selected() const {
  if (!selection.get()) return std::nullopt;
  return inRows(*selection.get());
}

std::optional<Entry> InboxModel::inRows(const std::string& id) const {
  for (auto& entry : rows())
    if (entry.id() == id) return entry;
  return std::nullopt;
}

// Searches the polled list itself, so it also finds cleared entries and returns them as reported,
// without the changes shown makes for answered ones.
std::optional<Entry> InboxModel::inInbox(const std::string& id) const {
  if (!surroundings().inbox.get()) return std::nullopt;
  for (const auto& entry : surroundings().inbox.get()->entries)
    if (entry.id() == id) return entry;
  return std::nullopt;
}

std::vector<ProjectGroup> InboxModel::groups() const {
  std::vector<std::string> order;
  for (const auto& run : tasksModel().conductor.get()) order.push_back(run.runId);
  return ProjectGroup::conducting(ProjectGroup::grouping(shown()), order);
}

namespace {

int count(const std::vector<Entry>& entries, const std::function<bool(const Entry&)>& test) {
  return static_cast<int>(std::count_if(entries.begin(), entries.end(), test));
}

}  // namespace

// Every question counts, cleared from view or not; the rest only as shown.
int InboxModel::needsYou() const {
  if (!surroundings().inbox.get()) return 0;
  // While an answer is held its question keeps counting; once it is no longer held, stillAnswered
  // takes the entry off the count.
  return count(surroundings().inbox.get()->entries,
               [this](const Entry& e) { return e.needsYou && (heldAnswer(e) || !stillAnswered(e)); });
}

int InboxModel::working() const {
  return count(shown(), [](const Entry& e) { return !e.needsYou && e.reported == AgentState::working; });
}

int InboxModel::done() const {
  return count(shown(), [](const Entry& e) { return !e.needsYou && e.reported == AgentState::done; });
}

// Zero counts are left out along with their separator: 2, 0 and 1 read as "2 needs you · 1 done".
std::string InboxModel::summary() const {
  std::string joined;
  auto add = [&](int n, const char* text) {
    if (n > 0) joined += (joined.empty() ? "" : " · ") + L(text, {n});
  };
  add(needsYou(), "%lld needs you");
  add(working(), "%lld working");
  add(done(), "%lld done");
  return joined.empty() ? L("Nothing waiting") : joined;
}

}  // namespace VornKit

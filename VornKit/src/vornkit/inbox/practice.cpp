// The practice question: a made-up entry with one question and two answers,
// first in the inbox and selected, answered like any other through the
// held-answer window, whose answer never reaches the service.
#include "vornkit/surroundings/surroundings.h"

#include "vornshared/words/localized.h"

#include <algorithm>

namespace VornKit {

using VornShared::Entry;
using VornShared::InboxList;
using VornShared::Json;
using VornShared::L;

namespace {

std::int64_t waitingIn(const InboxList& list) {
  return std::count_if(list.entries.begin(), list.entries.end(), [](const Entry& e) { return e.needsYou; });
}

// Decoded as the service's entries are; the texts in the person's language now.
Entry practiceEntry() {
  Json question{
      {"id", "practice"},
      {"answer_by", "digit"},
      {"confidence", "certain"},
      {"prompt", L("Try it: should I say hello?")},
      {"choices", Json::array({{{"key", 1}, {"label", L("Yes")}, {"kind", "answer"}, {"selected", true}},
                               {{"key", 2}, {"label", L("Not now")}, {"kind", "answer"}, {"selected", false}}})}};
  Json entry{{"origin", "vorn"}, {"pane_id", "practice"}, {"target", "practice"}, {"title", "practice"},
             {"kind", "vorn"},   {"reported", "blocked"}, {"needs_you", true},    {"waited_ms", 0},
             {"unread", false},  {"label", "Needs you"},  {"changed", 0},         {"question", question}};
  // Made of constants: it always decodes.
  return *VornShared::decode<Entry>(entry);
}

}  // namespace

bool InboxModel::isPractice(const std::string& agent) const { return practice.get() && agent == practice.get()->id(); }

void InboxModel::startPractice() {
  practiceAnswered.set(std::nullopt);
  practice.set(practiceEntry());
  surroundings().inbox.set(withPractice(surroundings().inbox.get().value_or(InboxList{})));
  selection.set(std::string(practiceID));
}

InboxList InboxModel::withPractice(InboxList list) const {
  if (!practice.get()) return list;
  const Entry& entry = *practice.get();
  std::erase_if(list.entries, [&](const Entry& e) { return e.id() == entry.id(); });
  list.entries.insert(list.entries.begin(), entry);
  list.waiting = waitingIn(list);
  return list;
}

void InboxModel::endPractice() {
  if (!practice.get()) return;
  const std::string id = practice.get()->id();  // practiceID, as startPractice makes it
  practice.set(std::nullopt);
  auto answers = held.get();
  for (const auto& answer : answers)
    if (answer.agent == id) dropHeld(answer.id);
  if (!surroundings().inbox.get()) return;
  auto list = *surroundings().inbox.get();
  std::erase_if(list.entries, [&](const Entry& e) { return e.id() == id; });
  list.waiting = waitingIn(list);
  surroundings().inbox.set(std::move(list));
}

void InboxModel::practiceSent() {
  endPractice();
  notice.set(L("Answer sent"));
}

}  // namespace VornKit

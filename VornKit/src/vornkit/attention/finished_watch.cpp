/*
 * Compares each look at the inbox with the set of finished agents kept from the look before, and
 * words the newcomers for display and speech. `known` and `started` carry over between calls, so
 * one watch must see every look in order.
 */
#include "vornkit/attention/finished_watch.h"

#include "vornkit/attention/island.h"
#include "vornshared/words/localized.h"

#include <algorithm>

namespace VornKit {

using VornShared::AgentState;
using VornShared::Entry;
using VornShared::L;
using VornShared::TaskRecap;

std::optional<std::string> FinishedNotice::changes() const {
  if (changed < 1) return std::nullopt;
  return changed == 1 ? L("1 file changed") : L("%lld files changed", {changed});
}

std::optional<std::string> FinishedNotice::shortChanges() const {
  if (changed < 1) return std::nullopt;
  return changed == 1 ? L("1 file") : L("%lld files", {changed});
}

std::string FinishedNotice::line() const {
  auto out = L("%@ finished", {name});
  if (auto what = changes()) out += " · " + *what;
  return out;
}

// Dashes and underscores become spaces so that the name reads as words: "my-app" with 3 changes
// gives "my app finished, 3 files changed."
std::string FinishedNotice::spoken() const {
  std::string said = name;
  std::replace_if(
      said.begin(), said.end(), [](char c) { return c == '-' || c == '_'; }, ' ');
  auto out = L("%@ finished", {said});
  if (auto what = changes()) out += ", " + *what;
  return out + ".";
}

bool FinishedNotice::speaks(bool asked, SoundMode mode, const SoundSilence& silence, bool listening) {
  return asked && mode != SoundMode::off && !silence.isSilent() && silence.quiet == QuietHours::Now::open && !listening;
}

std::vector<FinishedNotice> FinishedWatch::notices(const std::vector<Entry>& entries,
                                                   const std::vector<TaskRecap>& tasks) {
  std::set<std::string> finished;
  std::vector<FinishedNotice> out;
  for (const auto& entry : entries) {
    // An entry that was read counts as not finished, so it also leaves `known`.
    if (entry.reported != AgentState::done || !entry.unread) continue;
    auto id = entry.id();
    finished.insert(id);
    // The id is recorded before this test, so the first look still fills the set while giving no
    // notices.
    if (!started || known.contains(id)) continue;
    auto task = std::find_if(tasks.begin(), tasks.end(), [&](const TaskRecap& t) {
      return t.agent == entry.target && t.state == TaskRecap::State::done;
    });
    // The first done task in the list with this agent's target supplies the count; without one,
    // the entry's own count is used.
    out.push_back({Island::stripName(entry), task != tasks.end() ? task->changed : entry.changed});
  }
  // Replaced, not merged, so an agent that left can be told again: after looks at {web}, {web,
  // api}, {api} and {web, api}, the second tells api and the fourth web.
  known = std::move(finished);
  started = true;
  return out;
}

}  // namespace VornKit

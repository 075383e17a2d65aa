// Overlaps of agents editing the same files, as the inbox reports them: the
// ones shown, hidden by the person, and asking one agent to wait.
#include "vornkit/surroundings/surroundings.h"

#include <algorithm>

namespace VornKit {

using VornShared::Entry;
using VornShared::Overlap;

namespace {

// The member pointer picks which list of names is searched, so one loop serves both agents and
// pending. The match is returned as a copy because the callers pass a temporary list.
std::optional<Overlap> firstNaming(const std::vector<Overlap>& overlaps, const std::vector<std::string> Overlap::*list,
                                   const std::string& target) {
  for (const auto& overlap : overlaps) {
    const auto& names = overlap.*list;
    if (std::find(names.begin(), names.end(), target) != names.end()) return overlap;
  }
  return std::nullopt;
}

}  // namespace

std::vector<Overlap> AgentsModel::overlaps() const {
  std::vector<Overlap> out;
  if (!surroundings().inbox.get() || !surroundings().inbox.get()->overlaps) return out;
  std::set<std::string> targets;
  for (const auto& entry : surroundings().shownRows()) targets.insert(entry.target);
  for (const auto& overlap : *surroundings().inbox.get()->overlaps) {
    if (hiddenOverlaps.get().contains(overlap.id)) continue;
    // Each agent of the overlap must be among the shown rows: with only a shown, an overlap of a
    // and b is left out. An overlap without agents passes this test.
    if (std::all_of(overlap.agents.begin(), overlap.agents.end(),
                    [&](const std::string& agent) { return targets.contains(agent); }))
      out.push_back(overlap);
  }
  return out;
}

// Searches the filtered list, so a hidden overlap is not found here either.
std::optional<Overlap> AgentsModel::overlap(const Entry& entry) const {
  return firstNaming(overlaps(), &Overlap::agents, entry.target);
}

std::optional<Overlap> AgentsModel::pendingOverlap(const Entry& entry) const {
  return firstNaming(overlaps(), &Overlap::pending, entry.target);
}

void AgentsModel::hideOverlap(const Overlap& overlap) {
  // Works on a copy and stores it whole, since the field is changed through set.
  auto hidden = hiddenOverlaps.get();
  hidden.insert(overlap.id);
  hiddenOverlaps.set(std::move(hidden));
}

void AgentsModel::askToWait(const std::string& agent, const Overlap& overlap, bool confirm,
                            std::function<void(SendOutcome)> done) {
  auto text = words(overlap, agent);
  // No words were prepared for this agent, so done is called at once and nothing is sent.
  if (!text) return done(SendOutcome("gone", std::nullopt));
  request<SendOutcome>("router.send", {{"target", agent}, {"text", *text}, {"confirm", confirm}},
                       [weak = weak_from_this(), agent, done = std::move(done)](Outcome<SendOutcome> got) {
                         // A failed request becomes an outcome too, which is how the caller gets a
                         // plain SendOutcome in every case.
                         if (!got) return done(SendOutcome("failed", got.error().errorDescription()));
                         auto model = weak.lock();
                         // Only "sent" is told to the person; other outcomes go to done alone. If
                         // the model is gone, just this notice is skipped.
                         if (model && got->outcome == "sent") model->surroundings().tell(OverlapWords::asked(agent));
                         done(std::move(*got));
                       });
}

void AgentsModel::watchOverlaps() {
  auto watch = overlapWatch.get();
  auto fresh = watch.newly(overlaps());
  // Stored before announcing, so the ids already count as told while the announcements run.
  // Overlaps that were hidden or not fully shown never reached newly and can still be announced
  // later.
  overlapWatch.set(std::move(watch));
  for (const auto& overlap : fresh) surroundings().announce.get()(OverlapWords::line(overlap));
}

}  // namespace VornKit

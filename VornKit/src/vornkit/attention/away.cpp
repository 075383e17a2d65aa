// The app model's side of the greeting after an absence: the service's
// summary of it, the agents of the summary that still wait, and the name
// each agent of the summary is shown under.
#include "vornkit/surroundings/surroundings.h"

#include "vornkit/attention/island.h"

#include <algorithm>
#include <chrono>

namespace VornKit {

using VornShared::Entry;

void AttentionModel::awaySummary(VornShared::Date since, std::function<void(std::optional<AwaySummary>)> done) {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since.time_since_epoch()).count();
  request<AwaySummary>("away.summary", {{"since", seconds}}, [done = std::move(done)](Outcome<AwaySummary> got) {
    if (!got || !got->happened) return done(std::nullopt);
    done(std::move(*got));
  });
}

std::vector<std::pair<AwaySummary::Waiting, Entry>> AttentionModel::stillWaiting(const AwaySummary& summary) const {
  std::vector<std::pair<AwaySummary::Waiting, Entry>> out;
  if (!surroundings().inbox.get()) return out;
  const auto& entries = surroundings().inbox.get()->entries;
  for (const auto& waiting : summary.waiting) {
    auto entry = std::find_if(entries.begin(), entries.end(),
                              [&](const Entry& e) { return e.target == waiting.agent && e.needsYou; });
    if (entry != entries.end()) out.emplace_back(waiting, *entry);
  }
  return out;
}

std::string AttentionModel::awayName(const std::string& agent, const std::optional<std::string>& project) const {
  if (surroundings().inbox.get())
    for (const auto& entry : surroundings().inbox.get()->entries)
      if (entry.target == agent) return Island::stripName(entry);
  return project ? *project : agent;
}

}  // namespace VornKit

// The poll steps that follow the inbox's own: the conductor's runs, the
// overlaps to announce, and today's spend.
#include "app_model/app_model.h"

#include <algorithm>

namespace VornKit {

void AppModel::watchConductor(Done done) {
  const auto& list = inbox.get();
  bool marked = list && std::any_of(list->entries.begin(), list->entries.end(),
                                    [](const VornShared::Entry& entry) { return entry.conductor.has_value(); });
  conductorPolls.set(conductorPolls.get() + 1);
  // Runs the app didn't start show up within ten polls.
  if (!conductor.get().empty() || marked || conductorPolls.get() % 10 == 1) return refreshConductor(std::move(done));
  if (done) done();
}

void AppModel::watchOverlaps() {
  auto watch = overlapWatch.get();
  auto fresh = watch.newly(overlaps());
  overlapWatch.set(std::move(watch));
  for (const auto& overlap : fresh) announce.get()(OverlapWords::line(overlap));
}

void AppModel::watchSpend(Instant now, Done done) {
  auto watch = spendWatch.get();
  bool due = watch.due(now);
  spendWatch.set(std::move(watch));
  if (due) return readSpend(std::move(done));
  if (done) done();
}

}  // namespace VornKit

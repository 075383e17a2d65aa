/*
 * Decides whether a new status read is due by comparing the time since the last one with a short
 * or a long interval. The short one applies while the person looks or the status shows work under
 * way.
 */
#include "vornkit/cloud/cloud_watch.h"

#include <algorithm>
#include <chrono>

namespace VornKit {

bool CloudWatch::busy(const std::optional<CloudStatus>& status) {
  if (!status) return false;
  using M = CloudStatus::Machine;
  auto machine = status->machine;
  if (machine == M::settingUp || machine == M::waking || machine == M::deleting || machine == M::notPaired) return true;
  // The list can hold finished transfers, which don't count.
  bool going = std::ranges::any_of(status->transfers, [](const CloudTransfer& t) { return !t.finished(); });
  return going || (status->signIn && !status->signIn->finished());
}

bool CloudWatch::due(VornShared::Date now, const std::optional<CloudStatus>& status, bool looking) const {
  if (!last) return true;
  double passed = std::chrono::duration<double>(now - *last).count();
  // Five seconds after a read, another is due if the person looks, but not when idle.
  return passed >= (looking || busy(status) ? busyEvery : idleEvery);
}

}  // namespace VornKit

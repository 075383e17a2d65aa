/*
 * Turns one look at the machine's activity into a yes or no on reporting it idle, keeping just the
 * start of the current quiet stretch between calls.
 */
#include "cloud/idle/idle.h"

#include <algorithm>
#include <limits>

namespace cloud::idle {

namespace {

constexpr int64_t kQuietFrom = 120;
constexpr int64_t kNormalWait = 900;
constexpr int64_t kShortWait = 120;

int64_t saturating_minus(int64_t a, int64_t b) {
  int64_t out = 0;
  if (!__builtin_sub_overflow(a, b, &out)) return out;
  // The result can pass the upper end when b is negative and the lower end when it isn't, so the
  // sign of b picks the limit.
  return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

}  // namespace

Report Idle::due(int64_t now, const Activity& activity) {
  if (activity.busy_agents != 0 || activity.waiting_questions != 0 || activity.busy ||
      saturating_minus(now, activity.last_activity) < kQuietFrom) {
    since.reset();
    return {};
  }
  if (!since) since = now;
  // The short wait caps a set wait instead of replacing it: 900 becomes 120, while 60 stays 60.
  int64_t wait = activity.short_wait == 0 ? idle_after_s.value_or(kNormalWait)
                                          : std::min(idle_after_s.value_or(kShortWait), kShortWait);
  return {saturating_minus(now, *since) >= wait, since};
}

}  // namespace cloud::idle

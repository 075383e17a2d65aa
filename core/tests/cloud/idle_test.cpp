// When the cloud machine's idle report is due.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

#include "cloud/idle/idle.h"

namespace {

using cloud::idle::Activity;
using cloud::idle::Idle;

// A fixed time that every case counts from, so no clock is read.
constexpr int64_t kLast = 1'700'000'000;

// The stretch starts at the call that first finds 120 s of quiet, so the probe at 119 s leaves
// since unset. The wait is then counted from since, not from last_activity.
TEST(Idle, AQuietStretchBeginsAtTwoMinutesAndIsReportedAfterItsWait) {
  struct Case {
    std::optional<int64_t> idle_after_s;
    uint64_t short_wait;
    int64_t due_after_since;
  };
  // With no setting and no short wait, the wait is 900 s. A short wait brings it to 120 s, and
  // idle_after_s counts when it is smaller: 60 gives 60, while 3600 still gives 120.
  std::vector<Case> cases{{std::nullopt, 0, 900}, {std::nullopt, 1, 120}, {60, 1, 60}, {3600, 1, 120}, {60, 0, 60}};
  for (const auto& c : cases) {
    Idle idle{.idle_after_s = c.idle_after_s};
    Activity quiet{.last_activity = kLast, .short_wait = c.short_wait};
    auto early = idle.due(kLast + 119, quiet);
    EXPECT_FALSE(early.due);
    EXPECT_FALSE(idle.since);
    auto begun = idle.due(kLast + 120, quiet);
    EXPECT_EQ(idle.since, kLast + 120);
    EXPECT_EQ(begun.since, kLast + 120);
    EXPECT_EQ(begun.due, c.due_after_since == 0);
    EXPECT_FALSE(idle.due(kLast + 120 + c.due_after_since - 1, quiet).due) << c.due_after_since;
    auto due = idle.due(kLast + 120 + c.due_after_since, quiet);
    EXPECT_TRUE(due.due) << c.due_after_since;
    EXPECT_EQ(due.since, kLast + 120);
  }
  Idle plain;
  Activity quiet{.last_activity = kLast};
  plain.due(kLast + 120, quiet);
  // 1020 is the 120 s of quiet plus the default wait of 900 s.
  EXPECT_TRUE(plain.due(kLast + 1020, quiet).due);
}

TEST(Idle, AnyActivityStartsTheCountAgain) {
  std::vector<Activity> busy{{.busy_agents = 1, .last_activity = kLast},
                             {.waiting_questions = 1, .last_activity = kLast},
                             {.last_activity = kLast, .busy = true}};
  for (const auto& activity : busy) {
    Idle idle;
    // Starts a stretch first, so that the later call has a since to clear.
    idle.due(kLast + 200, {.last_activity = kLast});
    ASSERT_TRUE(idle.since);
    auto got = idle.due(kLast + 2000, activity);
    EXPECT_FALSE(got.due);
    EXPECT_FALSE(idle.since);
    EXPECT_FALSE(got.since);
  }
}

// Max minus min doesn't fit in int64_t, yet it must count as a long quiet. The stretch starts at
// the call itself, so nothing is due yet. With the ends swapped the activity lies in the future
// and no stretch starts.
TEST(Idle, TheQuietTimeSaturates) {
  Idle idle;
  auto got = idle.due(std::numeric_limits<int64_t>::max(), {.last_activity = std::numeric_limits<int64_t>::min()});
  EXPECT_EQ(idle.since, std::numeric_limits<int64_t>::max());
  EXPECT_FALSE(got.due);
  Idle future;
  EXPECT_FALSE(
      future.due(std::numeric_limits<int64_t>::min(), {.last_activity = std::numeric_limits<int64_t>::max()}).due);
  EXPECT_FALSE(future.since);
}

}  // namespace

/*
 * Drives an AwayWatch with lock, sleep and session signals and with idle times, and checks when it
 * finds the person back and since when they were away. note() takes a signal, and its effect is
 * seen at the next look(), which returns the start of an absence that has ended and was long
 * enough. awaySince() tells whether an absence is still open after that look. All times are passed
 * in, so nothing here waits for a clock.
 */
#include "vornkit/attention/away_watch.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using VornKit::AwayWatch;
using VornShared::Date;
using Signal = AwayWatch::Signal;

// 10:00 of some day, UTC.
const Date ten = Date{} + std::chrono::hours(24 * 20000 + 10);

// The cast brings the fractional seconds to Date's own duration, so that the sum is a Date again.
// at(31) is 10:31.
Date at(int minutes, double seconds = 0) {
  return ten + std::chrono::minutes(minutes) +
         std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
}

// One step: an event, or a look with an idle time and what it returns and leaves.
struct Step {
  // With a signal set, only it and the time are used. The idle time and both expectations belong
  // to a look.
  std::optional<Signal> signal;
  Date when;
  double idle = 0;
  std::optional<Date> returns = std::nullopt;
  std::optional<Date> awayAfter = std::nullopt;
};

Step note(Signal signal, Date when) { return {signal, when}; }
Step look(Date when, double idle, std::optional<Date> returns, std::optional<Date> awayAfter) {
  return {std::nullopt, when, idle, returns, awayAfter};
}

TEST(AwayWatchTest, Sequences) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // An idle time is counted back from the look: at minute 25, 1500 s idle puts the start at minute
  // 0. The same holds when a signal came first: screens asleep at minute 10 with 600 s idle move
  // the start back to minute 0. An absence ends only when no reason is in force and the idle time
  // is below 5 s.
  const Case cases[] = {
      {"locked for 31 minutes is reported",
       {note(Signal::locked, at(0)), note(Signal::unlocked, at(31)), look(at(31), 2, at(0), std::nullopt)}},
      {"locked for 5 minutes is not",
       {note(Signal::locked, at(0)), note(Signal::unlocked, at(5)), look(at(5), 1, std::nullopt, std::nullopt)}},
      {"a long idle time starts an absence",
       {look(at(25), 1500, std::nullopt, at(0)), look(at(40), 1, at(0), std::nullopt)}},
      {"1199 s idle is not away", {look(at(25), 1199, std::nullopt, std::nullopt)}},
      {"1200 s idle is", {look(at(20), 1200, std::nullopt, at(0))}},
      {"while locked nobody is back",
       {note(Signal::locked, at(0)), look(at(30), 0, std::nullopt, at(0)), look(at(31), 0, std::nullopt, at(0))}},
      {"screens asleep after 10 idle minutes: the absence began with the idle time",
       {note(Signal::screensSlept, at(10)), look(at(10), 600, std::nullopt, at(0)), note(Signal::screensWoke, at(40)),
        look(at(40), 0, at(0), std::nullopt)}},
      {"a negative idle time is 0: back",
       {note(Signal::systemSlept, at(0)), note(Signal::systemWoke, at(30)), look(at(30), -5, at(0), std::nullopt)}},
      {"idle 5 s or more: still away",
       {note(Signal::switchedOut, at(0)), note(Signal::switchedIn, at(30)), look(at(30), 5, std::nullopt, at(0)),
        look(at(31), 4.9, at(0), std::nullopt)}},
      {"the earliest event counts",
       {note(Signal::screensSlept, at(5)), note(Signal::locked, at(0)), note(Signal::unlocked, at(30)),
        note(Signal::screensWoke, at(30)), look(at(30), 0, at(0), std::nullopt)}},
      {"one reason lifted leaves the other in force",
       {note(Signal::locked, at(0)), note(Signal::systemSlept, at(1)), note(Signal::unlocked, at(30)),
        look(at(30), 0, std::nullopt, at(0)), note(Signal::systemWoke, at(31)), look(at(31), 0, at(0), std::nullopt)}},
      {"an unlock without a lock changes nothing",
       {note(Signal::unlocked, at(0)), look(at(0), 0, std::nullopt, std::nullopt)}},
  };
  for (const auto& c : cases) {
    // A new watch for each case, since reasons and an open absence carry over from step to step.
    AwayWatch watch(AwayWatch::threshold);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const auto& step = c.steps[i];
      if (step.signal) {
        watch.note(*step.signal, step.when);
        continue;
      }
      auto returned = watch.look(step.when, step.idle);
      // An empty return can mean still away, or back after too short a time. The check of
      // awaySince() tells these apart: after a 5 minute lock both are empty.
      EXPECT_EQ(returned, step.returns) << c.name << ", step " << i;
      EXPECT_EQ(watch.awaySince(), step.awayAfter) << c.name << ", step " << i;
    }
  }
}

TEST(AwayWatchTest, IdleTimesOutOfRange) {
  AwayWatch watch(AwayWatch::threshold);
  // Not a number compares false with everything, so a plain range check wouldn't catch it.
  EXPECT_EQ(watch.look(at(0), std::nan("")), std::nullopt);
  EXPECT_EQ(watch.awaySince(), std::nullopt) << "not a number counts as 0";
  // 1e300 s can't be counted back from a date. The test asks only for a start before the look, not
  // for a certain one.
  EXPECT_EQ(watch.look(at(0), 1e300), std::nullopt);
  ASSERT_TRUE(watch.awaySince().has_value()) << "an idle time beyond any clock is away, without overflow";
  EXPECT_LT(*watch.awaySince(), at(0));
}

TEST(AwayWatchTest, ScreenHiddenFollowsTheReasons) {
  AwayWatch watch(60);
  EXPECT_FALSE(watch.screenHidden());
  // Two reasons begin together and are lifted one by one, so the screen must stay hidden after the
  // first is gone.
  watch.note(Signal::screensSlept, at(0));
  watch.note(Signal::switchedOut, at(0));
  EXPECT_TRUE(watch.screenHidden());
  watch.note(Signal::screensWoke, at(1));
  EXPECT_TRUE(watch.screenHidden());
  watch.note(Signal::switchedIn, at(1));
  EXPECT_FALSE(watch.screenHidden());
  EXPECT_EQ(watch.thresholdSeconds(), 60);
  // Away from minute 0 to minute 1 is exactly 60 s, so an absence as long as the threshold already
  // counts.
  EXPECT_EQ(watch.look(at(1), 0), at(0)) << "a minute away is reported with a threshold of 60 s";
}

}  // namespace

/*
 * Checks the parts of the stuck detection that turn plain values into plain values: the usual
 * length of a turn, the reading of time texts, and the JSON of its signs. No clock or service is
 * involved, so the cases share no state and can run in any order.
 */
#include "stuck/stuck.h"

#include <gtest/gtest.h>

namespace {

// Two turns are too few to give a usual one. With an even number the upper of the two middle
// values wins: 1, 2, 3, 4 gives 3.
TEST(Stuck, UsualTurnIsTheHigherMiddle) {
  EXPECT_EQ(stuck::usual_turn_ms({5000, 1000}), std::nullopt);
  EXPECT_EQ(stuck::usual_turn_ms({3000, 1000, 2000}), 2000u);
  EXPECT_EQ(stuck::usual_turn_ms({4, 1, 3, 2}), 3u);
}

// Fractions round to the nearest millisecond, and a text without an offset is read as UTC. A day
// past the end of its month rolls over, so February 30 is March 2, but day 0 and month 13 are
// refused.
TEST(Stuck, ReadsTimeTexts) {
  const std::uint64_t utc = 1'763'158'400'000;  // 2025-11-14T22:13:20Z
  struct Case {
    const char* text;
    std::optional<std::uint64_t> ms;
  } cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"1970-01-01T00:00:01.5Z", 1500},
      {"1970-01-01T00:00:00.0005Z", 1},
      {"1970-01-01T00:00:00.0004999Z", 0},
      {"2025-11-14T22:13:20Z", utc},
      {"2025-11-14T23:13:20+01:00", utc},
      {"2025-11-14T17:13:20-05:00", utc},
      {"2025-11-14T23:13:20+01", utc},
      {"2025-11-14 22:13:20", utc},
      {" 2025-11-14T22:13:20.123Z\n", utc + 123},
      {"2025-03-02T00:00:00Z", 1'740'873'600'000},
      {"2025-02-30T00:00:00Z", 1'740'873'600'000},
      {"2025-13-01T00:00:00Z", std::nullopt},
      {"2025-11-00T00:00:00Z", std::nullopt},
      {"1969-12-31T23:59:59Z", std::nullopt},
      {"2025-11-14", std::nullopt},
      {"2025-11-14T22:13Z", std::nullopt},
      {"2025-11-14Tab:13:20Z", std::nullopt},
      {"2025-11-14T22:13:20+x", std::nullopt},
      {"99999999999-11-14T22:13:20Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(stuck::epoch_ms(c.text), c.ms) << c.text;
}

TEST(Stuck, WritesItsSigns) {
  EXPECT_EQ(stuck::to_json(stuck::SameError{3}).dump(), R"({"count":3,"why":"same_error"})");
  EXPECT_EQ(stuck::to_json(stuck::NoProgress{"2025-11-14T22:13:20.123Z"}).dump(),
            R"({"since":"2025-11-14T22:13:20.123Z","why":"no_progress"})");
  EXPECT_EQ(stuck::to_json(stuck::LongRun{}).dump(), R"({"why":"long_run"})");
  EXPECT_EQ(stuck::to_json(*stuck::asks_rarely("bypassPermissions")), "bypass");
  EXPECT_EQ(stuck::to_json(*stuck::asks_rarely("acceptEdits")), "accept_edits");
  EXPECT_EQ(stuck::to_json(*stuck::asks_rarely("auto")), "auto");
  EXPECT_EQ(stuck::asks_rarely("default"), std::nullopt);
}

}  // namespace

/*
 * Checks reading and writing of timestamps. Expected values are built from calendar days with
 * std::chrono and compared as points in time, so an offset in the text must already have been
 * turned into UTC.
 */
#include "common/rfc3339.h"

#include <gtest/gtest.h>

using namespace std::chrono;

namespace {

rfc3339::Time at(sys_days day, milliseconds since_midnight) { return rfc3339::Time{day + since_midnight}; }

}  // namespace

TEST(Rfc3339, ReadsTheInternetForms) {
  // An offset is taken away to reach UTC: 03:04:05+01:00 is 02:04:05, and 03:04:05.5-02:30 is
  // 05:34:05.5. Digits after the point are a fraction and not a count, so .6 means 600 ms.
  auto day = sys_days{2026y / 1 / 2};
  struct Case {
    const char* text;
    rfc3339::Time want;
  } cases[] = {
      {"2026-01-02T03:04:05Z", at(day, 3h + 4min + 5s)},
      {"2026-01-02T03:04:05.678Z", at(day, 3h + 4min + 5s + 678ms)},
      {"2026-01-02T03:04:05.6Z", at(day, 3h + 4min + 5s + 600ms)},
      {"2026-01-02T03:04:05+01:00", at(day, 2h + 4min + 5s)},
      {"2026-01-02T03:04:05.5-02:30", at(day, 5h + 34min + 5s + 500ms)},
      {"2024-02-29T00:00:00Z", rfc3339::Time{sys_days{2024y / 2 / 29}}},
  };
  for (const auto& c : cases) {
    auto got = rfc3339::read(c.text);
    ASSERT_TRUE(got) << c.text;
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST(Rfc3339, RefusesEverythingElse) {
  // Each text breaks one form or range, such as a missing zone, an offset without its colon, month
  // 13, 29 February outside a leap year, hour 24, a point with no digits after it, trailing
  // characters or small letters.
  for (const char* text :
       {"2026-01-02", "2026-01-02 03:04:05Z", "2026-01-02T03:04:05", "2026-01-02T03:04:05+0100", "2026-01-02T03:04Z",
        "2026-13-02T03:04:05Z", "2025-02-29T03:04:05Z", "2026-01-02T24:00:00Z", "2026-01-02T03:04:05.Z",
        "2026-01-02T03:04:05Zjunk", "1700000000", "", "2026-01-02t03:04:05z"})
    EXPECT_FALSE(rfc3339::read(text)) << text;
}

TEST(Rfc3339, WritesUtcWithTheAskedFraction) {
  auto t = at(sys_days{2025y / 3 / 4}, 9h + 5min + 7s + 89ms);
  // With no fraction digits the 89 ms are dropped; with three they are padded to .089.
  EXPECT_EQ(rfc3339::write(t, 0), "2025-03-04T09:05:07Z");
  EXPECT_EQ(rfc3339::write(t, 3), "2025-03-04T09:05:07.089Z");
  // This is −500 ms from the epoch. Rounding towards zero would land in 1970, so the day and the
  // second have to be rounded down.
  auto before_epoch = rfc3339::Time{sys_days{1969y / 12 / 31} + 23h + 59min + 59s + 500ms};
  EXPECT_EQ(rfc3339::write(before_epoch, 3), "1969-12-31T23:59:59.500Z");
  // The round trip is exact because t holds whole milliseconds and three digits are written.
  EXPECT_EQ(rfc3339::read(rfc3339::write(t, 3)), t);
}

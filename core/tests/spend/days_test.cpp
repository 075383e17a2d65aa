// Time stamps of the agents' logs and the local day of a moment.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <tuple>

#include "spend/days.h"

namespace {

// A zone a fixed number of hours east of UTC.
spend::Zone hours_east(int hours) {
  // Shifts the moment and breaks it down as UTC, so the fields read as the clock in that zone. A
  // negative number of hours gives a zone to the west.
  return [hours](std::int64_t seconds) -> std::optional<std::tm> {
    const std::time_t t = static_cast<std::time_t>(seconds + hours * 3600);
    std::tm out{};
    if (gmtime_r(&t, &out) == nullptr) return std::nullopt;
    return out;
  };
}

TEST(SpendDays, IsoStampsReadAsSeconds) {
  struct Case {
    const char* text;
    // Empty when the text must be refused. That can't be a special number, since 0 and -1 are both
    // real moments.
    std::optional<std::int64_t> secs;
  } cases[] = {
      {"2026-03-01T10:00:00.123+01:00", 1772355600},
      {"2026-03-01 10:00:00Z", 1772359200},
      {"2026-03-01T10:00:00z", 1772359200},
      {"2026-03-01T10:00:00", 1772359200},
      {"2026-03-01T10:00:00-0530", 1772359200 + 5 * 3600 + 30 * 60},
      {"2026-12-17T04:18:23.280Z", 1797481103},
      {"1970-01-01T00:00:00Z", 0},
      {"1969-12-31T23:59:59Z", -1},
      {"-001-01-01T00:00:00Z", -62198755200},
      {"2026-03-01T10:00:60Z", 1772359260},        // a leap second
      {"2026-03-01T10:00:00+1:00", std::nullopt},  // three offset digits
      {"2026-03-01T10:00:00+01:00:00", std::nullopt},
      {"2026-03-01T10:00:00 UTC", std::nullopt},
      {"2026-13-01T10:00:00Z", std::nullopt},
      {"2026-03-00T10:00:00Z", std::nullopt},
      {"2026-03-01T24:00:00Z", std::nullopt},
      {"2026-03-01T10:00", std::nullopt},
      {"2026/03/01T10:00:00Z", std::nullopt},
      {"20x6-03-01T10:00:00Z", std::nullopt},
      {"", std::nullopt},
  };
  // An offset is subtracted: 10:00 at +01:00 is 09:00 UTC, 1772359200 - 3600 = 1772355600, and the
  // fraction of a second is dropped. At -0530 the 19800 seconds are added instead.
  for (const auto& c : cases) EXPECT_EQ(spend::iso_secs(c.text), c.secs) << c.text;
}

// Days before 1970 are negative. 2026-03-01 is day 20513, and 20513 * 86400 plus ten hours gives
// the 1772359200 used throughout.
TEST(SpendDays, DaysFromCivil) {
  EXPECT_EQ(spend::days_from_civil(1970, 1, 1), 0);
  EXPECT_EQ(spend::days_from_civil(1969, 12, 31), -1);
  EXPECT_EQ(spend::days_from_civil(2000, 3, 1), 11017);
  EXPECT_EQ(spend::days_from_civil(2026, 3, 1), 20513);
  // There is a year 0 in this count, so year -1 starts 365 days before it.
  EXPECT_EQ(spend::days_from_civil(-1, 1, 1), -719893);
}

TEST(SpendDays, TheLocalDayFollowsTheZone) {
  const auto west = hours_east(-5), east = hours_east(9), utc = hours_east(0);
  // Second 0 is 19:00 on the evening before, five hours west of UTC.
  EXPECT_EQ(spend::day_in(0, west), "1969-12-31");
  EXPECT_EQ(spend::day_in(1772359200, west), "2026-03-01");
  // Fourteen hours past 10:00 is midnight UTC, which is already 09:00 on the 2nd in the east.
  EXPECT_EQ(spend::day_in(1772359200 + 14 * 3600, east), "2026-03-02");
  EXPECT_EQ(spend::day_in(1772359200, utc), "2026-03-01");
  // Without a local time, the UTC day.
  EXPECT_EQ(spend::day_in(1772359200 + 13 * 3600, [](std::int64_t) { return std::optional<std::tm>(); }), "2026-03-01");
}

TEST(SpendDays, TheMachinesDayIsTheOneLocaltimeGives) {
  const std::time_t t = 1772359200;
  std::tm expected{};
  // The machine's zone isn't known here, so the expected day is worked out with localtime_r and
  // not written down.
  ASSERT_NE(localtime_r(&t, &expected), nullptr);
  auto got = spend::machine_zone(t);
  ASSERT_TRUE(got);
  EXPECT_EQ(std::tuple(got->tm_year, got->tm_mon, got->tm_mday, got->tm_hour),
            std::tuple(expected.tm_year, expected.tm_mon, expected.tm_mday, expected.tm_hour));
  EXPECT_EQ(spend::local_day(t),
            fmt::format("{:04}-{:02}-{:02}", expected.tm_year + 1900, expected.tm_mon + 1, expected.tm_mday));
}

}  // namespace

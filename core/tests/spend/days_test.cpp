// Time stamps of the agents' logs and the local day of a moment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "spend/days.h"

namespace {

// Sets TZ for one test and puts the old value back.
class Zone {
 public:
  explicit Zone(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~Zone() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST(SpendDays, IsoStampsReadAsSeconds) {
  struct Case {
    const char* text;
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
  for (const auto& c : cases) EXPECT_EQ(spend::iso_secs(c.text), c.secs) << c.text;
}

TEST(SpendDays, DaysFromCivil) {
  EXPECT_EQ(spend::days_from_civil(1970, 1, 1), 0);
  EXPECT_EQ(spend::days_from_civil(1969, 12, 31), -1);
  EXPECT_EQ(spend::days_from_civil(2000, 3, 1), 11017);
  EXPECT_EQ(spend::days_from_civil(2026, 3, 1), 20513);
  EXPECT_EQ(spend::days_from_civil(-1, 1, 1), -719893);
}

TEST(SpendDays, TheLocalDayFollowsTheZone) {
  {
    Zone west("America/New_York");
    EXPECT_EQ(spend::local_day(0), "1969-12-31");
    EXPECT_EQ(spend::local_day(1772359200), "2026-03-01");
  }
  {
    Zone east("Asia/Tokyo");
    EXPECT_EQ(spend::local_day(1772359200 + 14 * 3600), "2026-03-02");
  }
  Zone utc("UTC");
  EXPECT_EQ(spend::local_day(1772359200), "2026-03-01");
}

}  // namespace

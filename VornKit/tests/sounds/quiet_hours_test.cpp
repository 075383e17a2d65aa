/*
 * Decides whether a moment falls in the quiet hours and how much may then be heard, and checks how
 * the hours are kept in the preferences. The hours are minutes from midnight, compared with the
 * wall clock of the calendar passed in. Tests of storage use a temporary folder each, so that
 * nothing carries over between them.
 */
#include "vornkit/sounds/quiet_hours.h"

#include "full_disk.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using VornKit::Calendar;
using VornKit::QuietHours;
using VornShared::Date;

// Builds a moment in UTC by adding minutes to midnight: at(21, 30) adds 1290. The day must be a
// valid date, because the parsed value is used without a check.
Date at(int hour, int minute, const char* day = "2026-12-17") {
  return *VornShared::dateFromText(std::string(day) + "T00:00:00Z") + std::chrono::minutes(hour * 60 + minute);
}

TEST(QuietHoursTest, WhetherAMomentIsQuiet) {
  const Calendar utc("UTC");
  struct Case {
    QuietHours hours;
    int hour, minute;
    bool quiet;
  };
  // 1320 to 480 is 22:00 to 08:00 and runs over midnight; 540 to 1020 is 09:00 to 17:00. The start
  // belongs to the window and the end doesn't. Equal start and end make an empty window, not a
  // whole day.
  const QuietHours night(true, 1320, 480, true), day(true, 540, 1020, true);
  const Case cases[] = {
      {night, 21, 59, false},
      {night, 22, 0, true},
      {night, 7, 59, true},
      {night, 8, 0, false},
      {night, 0, 0, true},
      {day, 8, 59, false},
      {day, 9, 0, true},
      {day, 16, 59, true},
      {day, 17, 0, false},
      {QuietHours(true, 600, 600, true), 10, 0, false},
      {QuietHours(false, 1320, 480, true), 23, 0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.hours.isQuiet(at(c.hour, c.minute), utc), c.quiet)
        << c.hours.start << "-" << c.hours.end << " at " << c.hour << ":" << c.minute;
}

TEST(QuietHoursTest, TheWindowFollowsTheCalendarsZone) {
  const QuietHours night(true, 1320, 480, true);
  // 21:30 in UTC is 22:30 in Paris in winter.
  EXPECT_FALSE(night.isQuiet(at(21, 30), Calendar("UTC")));
  EXPECT_TRUE(night.isQuiet(at(21, 30), Calendar("Europe/Paris")));
}

TEST(QuietHoursTest, TheLevelOfAMoment) {
  const Calendar utc("UTC");
  using Now = QuietHours::Now;
  // The last argument picks the level inside the window: true lets approvals through, false lets
  // nothing through. Outside the window it has no effect, as the case at 12:00 shows.
  EXPECT_EQ(QuietHours(true, 1320, 480, true).now(at(23, 0), utc), Now::approvalsOnly);
  EXPECT_EQ(QuietHours(true, 1320, 480, false).now(at(23, 0), utc), Now::nothing);
  EXPECT_EQ(QuietHours(true, 1320, 480, false).now(at(12, 0), utc), Now::open);
  EXPECT_TRUE(VornKit::approvals(Now::approvalsOnly));
  EXPECT_FALSE(VornKit::others(Now::approvalsOnly));
  EXPECT_FALSE(VornKit::approvals(Now::nothing));
  EXPECT_TRUE(VornKit::others(Now::open));
}

TEST(QuietHoursTest, MinutesAreTakenRoundTheClock) {
  // A day has 1440 minutes, so -60 becomes 1380 and 1500 becomes 60.
  EXPECT_EQ(QuietHours(true, -60, 1500, true).start, 1380);
  EXPECT_EQ(QuietHours(true, -60, 1500, true).end, 60);
}

TEST(QuietHoursTest, ReadFromThePreferencesWithDefaultsForWhatIsMissingOrWrong) {
  VornSharedTest::TempFolder folder;
  VornShared::UserDefaults defaults(folder.path(), "vorn");
  EXPECT_EQ(QuietHours::chosen(defaults), QuietHours::off);

  ASSERT_TRUE(QuietHours(true, 600, 700, false).save(defaults));
  EXPECT_EQ(QuietHours::chosen(defaults), QuietHours(true, 600, 700, false));

  // Stored minutes are wrapped on reading too: 1500 gives 60 and -30 gives 1410.
  ASSERT_TRUE(defaults.set("quietHoursStart", 1500));
  ASSERT_TRUE(defaults.set("quietHoursEnd", -30));
  EXPECT_EQ(QuietHours::chosen(defaults).start, 60);
  EXPECT_EQ(QuietHours::chosen(defaults).end, 1410);

  ASSERT_TRUE(defaults.set("quietHours", "yes"));
  ASSERT_TRUE(defaults.set("quietHoursStart", "ten"));
  // A fraction isn't taken as a minute, nor is 0 taken as false in the line below.
  ASSERT_TRUE(defaults.set("quietHoursEnd", 7.5));
  ASSERT_TRUE(defaults.set("quietHoursApprovals", 0));
  EXPECT_EQ(QuietHours::chosen(defaults), QuietHours::off) << "a value of the wrong type reads as its default";
}

// A change of the hours is one write: a disk with room for all but the last
// byte of it keeps the hours before, not some of the keys of the new ones.
TEST(QuietHoursTest, AFullDiskKeepsTheHoursBeforeWhole) {
  const QuietHours night(true, 1320, 480, false);
  VornSharedTest::TempFolder measured;
  VornShared::UserDefaults measuring(measured.path(), "vorn");
  ASSERT_TRUE(night.save(measuring));
  const auto written = std::filesystem::file_size(measured.path() + "/vorn.json");

  VornSharedTest::TempFolder folder;
  VornShared::UserDefaults defaults(folder.path(), "vorn");
  {
    // The same save was measured in another folder, so this limit falls one byte short of it. The
    // limit ends with the block, which lets the later save go through.
    test_support::FullDisk full(written - 1);
    EXPECT_FALSE(night.save(defaults));
  }
  EXPECT_EQ(QuietHours::chosen(defaults), QuietHours::off);
  // Reading as off could also come from a stored value, so this checks that the key itself was
  // never written.
  EXPECT_FALSE(defaults.object("quietHours"));
  ASSERT_TRUE(night.save(defaults));
  EXPECT_EQ(QuietHours::chosen(defaults), night);
}

TEST(QuietHoursTest, AStoredMinuteAsTodaysMoment) {
  const Calendar utc("UTC");
  // The minute is placed on the day of the moment given, and that moment's own 9:41 is dropped.
  // The next line goes the other way: 7 * 60 + 5 is 425.
  EXPECT_EQ(QuietHours::date(1320, utc, at(9, 41)), at(22, 0));
  EXPECT_EQ(QuietHours::minutes(at(7, 5), utc), 425);
}

}  // namespace

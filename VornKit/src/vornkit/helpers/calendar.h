// The person's calendar: the hour and minute of a moment and its calendar
// day, in one time zone. Quiet hours and the time words of the inbox read
// moments through it, so tests fix the zone and the day boundaries with it.
#pragma once

#include "vornshared/codable/date.h"

#include <string>

namespace VornKit {

class Calendar {
 public:
  struct Day {
    int year = 0;
    int month = 0;  // 1 to 12
    int day = 0;
    bool operator==(const Day&) const = default;
  };

  // An ICU time-zone id ("Europe/Paris", "UTC"); an unknown id reads as UTC.
  explicit Calendar(std::string timeZone);
  // The zone of this machine (TZ, else /etc/localtime).
  static Calendar current();

  const std::string& timeZone() const { return zone_; }
  // The minute of the day of the moment: hour × 60 + minute.
  int minuteOfDay(VornShared::Date moment) const;
  int hour(VornShared::Date moment) const;
  Day day(VornShared::Date moment) const;
  // The day before the moment's, the calendar subtracting one from the day.
  Day dayBefore(VornShared::Date moment) const;
  // The moment at this minute of the day on the day of `today`, seconds 0.
  VornShared::Date at(int minuteOfDay, VornShared::Date today) const;

 private:
  std::string zone_;
};

}  // namespace VornKit

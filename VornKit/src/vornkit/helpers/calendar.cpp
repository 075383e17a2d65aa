/*
 * Answers wall-clock questions about a moment in one time zone: its minute of the day, its date,
 * the date before, and the moment of a given minute on the same day. Each method builds a fresh
 * ICU calendar from the stored zone name, so calls share no calendar state. When ICU fails, they
 * return zero, an empty day or the moment passed in.
 */
#include "vornkit/helpers/calendar.h"

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <memory>

namespace VornKit {
namespace {

using VornShared::Date;

// ICU counts in milliseconds since the epoch; anything finer is dropped.
UDate udate(Date moment) {
  return static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count());
}

Date fromUdate(UDate when) {
  return Date{} + std::chrono::duration_cast<Date::duration>(std::chrono::milliseconds(static_cast<long long>(when)));
}

// A Gregorian calendar in the zone, set to the moment; none when ICU fails.
std::unique_ptr<icu::Calendar> calendarAt(const std::string& zone, Date moment) {
  UErrorCode status = U_ZERO_ERROR;
  // The calendar takes ownership of the zone object, so it isn't freed here.
  auto calendar = std::make_unique<icu::GregorianCalendar>(
      icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)), status);
  if (U_FAILURE(status)) return nullptr;
  calendar->setTime(udate(moment), status);
  if (U_FAILURE(status)) return nullptr;
  return calendar;
}

int field(const icu::Calendar& calendar, UCalendarDateFields which) {
  UErrorCode status = U_ZERO_ERROR;
  int value = calendar.get(which, status);
  return U_FAILURE(status) ? 0 : value;
}

Calendar::Day dayOf(const icu::Calendar* calendar) {
  if (!calendar) return {};
  // ICU numbers months from 0, so March comes as 2 and leaves as 3.
  return {field(*calendar, UCAL_YEAR), field(*calendar, UCAL_MONTH) + 1, field(*calendar, UCAL_DATE)};
}

}  // namespace

Calendar::Calendar(std::string timeZone) : zone_(std::move(timeZone)) {}

Calendar Calendar::current() {
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
  icu::UnicodeString id;
  zone->getID(id);
  std::string text;
  id.toUTF8String(text);
  return Calendar(text);
}

int Calendar::minuteOfDay(Date moment) const {
  auto calendar = calendarAt(zone_, moment);
  if (!calendar) return 0;
  // 14:35 gives 14 * 60 + 35 = 875. A result of 0 means midnight or an ICU failure.
  return field(*calendar, UCAL_HOUR_OF_DAY) * 60 + field(*calendar, UCAL_MINUTE);
}

int Calendar::hour(Date moment) const { return minuteOfDay(moment) / 60; }

Calendar::Day Calendar::day(Date moment) const { return dayOf(calendarAt(zone_, moment).get()); }

Calendar::Day Calendar::dayBefore(Date moment) const {
  auto calendar = calendarAt(zone_, moment);
  if (!calendar) return {};
  UErrorCode status = U_ZERO_ERROR;
  // Steps back by the calendar and not by 24 hours, so months roll over and days with a clock
  // change come out right.
  calendar->add(UCAL_DATE, -1, status);
  return U_FAILURE(status) ? Day{} : dayOf(calendar.get());
}

Date Calendar::at(int minuteOfDay, Date today) const {
  auto calendar = calendarAt(zone_, today);
  if (!calendar) return today;
  // 875 sets hour 14 and minute 35. The fields are resolved together when getTime() is called.
  calendar->set(UCAL_HOUR_OF_DAY, minuteOfDay / 60);
  calendar->set(UCAL_MINUTE, minuteOfDay % 60);
  calendar->set(UCAL_SECOND, 0);
  calendar->set(UCAL_MILLISECOND, 0);
  UErrorCode status = U_ZERO_ERROR;
  UDate when = calendar->getTime(status);
  return U_FAILURE(status) ? today : fromUdate(when);
}

}  // namespace VornKit

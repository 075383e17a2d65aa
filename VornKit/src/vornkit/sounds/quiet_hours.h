// The person's daily quiet hours (22:00 to 08:00 unless they chose other
// times), kept in the app's preferences, and what a moment inside them
// still lets through: notifications, sounds, spoken notices and reminders
// ask here before they interrupt.
#pragma once

#include "vornkit/helpers/calendar.h"
#include "vornshared/codable/date.h"
#include "vornshared/runtime/user_defaults.h"

namespace VornKit {

struct QuietHours {
  // The level of a moment.
  enum class Now { open, approvalsOnly, nothing };

  bool on = false;
  int start = 1320;  // minutes after midnight, 0 to 1439
  int end = 480;     // the first minute after the window
  bool approvalsThrough = true;

  // Switched off, at the default times; also every missing preference's value.
  static const QuietHours off;

  QuietHours() = default;
  // Minutes outside 0 to 1439 are taken round the clock: -60 is 1380.
  QuietHours(bool on, int start, int end, bool approvalsThrough);

  // "quietHours", "quietHoursStart", "quietHoursEnd" and "quietHoursApprovals";
  // a value of the wrong type reads as its default.
  static QuietHours chosen(const VornShared::UserDefaults& defaults);
  std::expected<void, std::string> save(VornShared::UserDefaults& defaults) const;

  // Whether the moment lies in the window; an empty window (start = end) never does.
  bool isQuiet(VornShared::Date moment, const Calendar& calendar) const;
  Now now(VornShared::Date moment, const Calendar& calendar) const;

  static int minutes(VornShared::Date moment, const Calendar& calendar) { return calendar.minuteOfDay(moment); }
  // Today's moment at that minute, for a time picker.
  static VornShared::Date date(int minutes, const Calendar& calendar, VornShared::Date today);

  bool operator==(const QuietHours&) const = default;
};

// Approvals get through unless nothing does; everything else only when open.
constexpr bool approvals(QuietHours::Now now) { return now != QuietHours::Now::nothing; }
constexpr bool others(QuietHours::Now now) { return now == QuietHours::Now::open; }

}  // namespace VornKit

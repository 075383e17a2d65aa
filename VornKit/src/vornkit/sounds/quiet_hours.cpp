/*
 * Reads the quiet hours from the preferences, writes them back, and grades a moment against them.
 * Times pass through one reduction to minutes of the day, in the constructor and when read, so the
 * window test can compare plain numbers. That test feeds the level that callers ask for.
 */
#include "vornkit/sounds/quiet_hours.h"

namespace VornKit {
namespace {

constexpr int kDay = 1440;

// The remainder takes the sign of its dividend, so a negative one needs a day added: 1500 gives
// 60, and -60 stays -60, then becomes 1380.
int roundTheClock(long long minutes) {
  auto reduced = static_cast<int>(minutes % kDay);
  return reduced < 0 ? reduced + kDay : reduced;
}

bool boolean(const VornShared::UserDefaults& defaults, std::string_view key, bool fallback) {
  auto value = defaults.object(key);
  return value && value->is_boolean() ? value->get<bool>() : fallback;
}

int minute(const VornShared::UserDefaults& defaults, std::string_view key, int fallback) {
  auto value = defaults.object(key);
  if (!value || !value->is_number_integer()) return fallback;
  // An unsigned value may be too large for long long, so it is reduced before the conversion.
  // Integers only: a stored 480.0 has already fallen back to the default.
  return roundTheClock(value->is_number_unsigned() ? static_cast<long long>(value->get<unsigned long long>() % kDay)
                                                   : value->get<long long>());
}

}  // namespace

const QuietHours QuietHours::off{};

QuietHours::QuietHours(bool on, int start, int end, bool approvalsThrough)
    : on(on), start(roundTheClock(start)), end(roundTheClock(end)), approvalsThrough(approvalsThrough) {}

QuietHours QuietHours::chosen(const VornShared::UserDefaults& defaults) {
  return QuietHours(boolean(defaults, "quietHours", false), minute(defaults, "quietHoursStart", off.start),
                    minute(defaults, "quietHoursEnd", off.end),
                    boolean(defaults, "quietHoursApprovals", off.approvalsThrough));
}

std::expected<void, std::string> QuietHours::save(VornShared::UserDefaults& defaults) const {
  // One write: a full disk or a kill leaves the hours before or after, never a mix.
  return defaults.set(nlohmann::json::object_t{{"quietHours", on},
                                               {"quietHoursStart", start},
                                               {"quietHoursEnd", end},
                                               {"quietHoursApprovals", approvalsThrough}});
}

bool QuietHours::isQuiet(VornShared::Date moment, const Calendar& calendar) const {
  if (!on || start == end) return false;
  int m = calendar.minuteOfDay(moment);
  // A window past midnight is two pieces joined by "or". With 1320 to 480, minute 1410 passes the
  // first test and 60 the second, while 480 and 780 pass neither. A window within one day, such as
  // 780 to 840, needs both bounds.
  return start < end ? start <= m && m < end : m >= start || m < end;
}

QuietHours::Now QuietHours::now(VornShared::Date moment, const Calendar& calendar) const {
  if (!isQuiet(moment, calendar)) return Now::open;
  return approvalsThrough ? Now::approvalsOnly : Now::nothing;
}

// Wrapped before the calendar sees it, so 1440 means minute 0 of the given day, not of the next.
VornShared::Date QuietHours::date(int minutes, const Calendar& calendar, VornShared::Date today) {
  return calendar.at(roundTheClock(minutes), today);
}

}  // namespace VornKit

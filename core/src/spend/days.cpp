/*
 * Turns ISO timestamps into seconds since 1970 and seconds into calendar dates. iso_secs checks
 * the fixed columns, then adds up the days from days_from_civil, the time of day and the zone
 * offset. day_in goes the other way through a Zone function, and falls back to the UTC date when
 * that gives none.
 */
#include "spend/days.h"

#include <fmt/format.h>

#include <ctime>

namespace spend {
namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// A two-character field read as a signed decimal number.
std::optional<int> field(std::string_view two) {
  int sign = 1;
  int value = 0;
  std::size_t i = 0;
  // A sign may take the first column: "+5" is 5 and "-5" is -5. The range checks in iso_secs then
  // refuse the negative ones.
  if (two[0] == '-' || two[0] == '+') sign = two[0] == '-' ? -1 : 1, i = 1;
  if (i == two.size()) return std::nullopt;
  for (; i < two.size(); ++i) {
    if (!digit(two[i])) return std::nullopt;
    value = value * 10 + (two[i] - '0');
  }
  return sign * value;
}

std::optional<int> year_of(std::string_view four) {
  int sign = 1;
  std::size_t i = 0;
  if (four[0] == '+' || four[0] == '-') sign = four[0] == '-' ? -1 : 1, i = 1;
  int value = 0;
  for (; i < 4; ++i) {
    if (!digit(four[i])) return std::nullopt;
    value = value * 10 + (four[i] - '0');
  }
  return sign * value;
}

// Seconds east of UTC from what follows the seconds, or none.
std::optional<std::int64_t> zone(std::string_view rest) {
  if (rest.empty() || rest == "Z" || rest == "z") return 0;
  if (rest[0] != '+' && rest[0] != '-') return std::nullopt;
  std::string digits;
  for (char c : rest.substr(1))
    if (digit(c)) digits += c;
  // Separators were dropped above, so "+05:30" and "+0530" both leave "0530", which gives 19800.
  // "+05" leaves two digits and is refused.
  if (digits.size() != 4) return std::nullopt;
  const std::int64_t hours = (digits[0] - '0') * 10 + (digits[1] - '0');
  const std::int64_t minutes = (digits[2] - '0') * 10 + (digits[3] - '0');
  return (rest[0] == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
}

// The civil date of a day count: the inverse of days_from_civil.
std::string civil_from_days(std::int64_t z) {
  // Moves day 0 to 0000-03-01; years that begin in March have their leap day last. For z = 0: era
  // 4, yoe 369, doy 306 and mp 10, which is 1970-01-01.
  z += 719'468;
  const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
  const std::int64_t doe = z - era * 146'097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return fmt::format("{:04}-{:02}-{:02}", year, month, day);
}

// Rounds down where C++ rounds toward zero: -1 over 86'400 is -1, so the second before 1970 falls
// on 1969-12-31.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

std::optional<std::int64_t> iso_secs(std::string_view t) {
  if (t.size() < 19 || t[4] != '-' || t[7] != '-' || (t[10] != 'T' && t[10] != ' ') || t[13] != ':' || t[16] != ':')
    return std::nullopt;
  auto year = year_of(t.substr(0, 4));
  auto month = field(t.substr(5, 2));
  auto day = field(t.substr(8, 2));
  auto hour = field(t.substr(11, 2));
  auto minute = field(t.substr(14, 2));
  auto second = field(t.substr(17, 2));
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  // Second 60 is let through for leap seconds.
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour < 0 || *hour > 23 || *minute < 0 || *minute > 59 ||
      *second < 0 || *second > 60)
    return std::nullopt;
  std::string_view rest = t.substr(19);
  if (!rest.empty() && rest[0] == '.') {
    // Fractions are dropped, not rounded: "00:00:01.9" counts as second 1.
    rest.remove_prefix(1);
    while (!rest.empty() && digit(rest[0])) rest.remove_prefix(1);
  }
  auto offset = zone(rest);
  if (!offset) return std::nullopt;
  // The offset is subtracted because it lies east of UTC: 02:00+02:00 is midnight UTC.
  return days_from_civil(*year, *month, *day) * 86'400 + *hour * 3600 + *minute * 60 + *second - *offset;
}

std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
  const std::int64_t y = month <= 2 ? year - 1 : year;
  const std::int64_t era = floor_div(y, 400);
  const std::int64_t yoe = y - era * 400;
  // March counts as month 0 and February as 11, so January 1 is day 306 of a year that began in
  // March.
  const std::int64_t doy = (153 * ((month + 9) % 12) + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146'097 + doe - 719'468;
}

std::optional<std::tm> machine_zone(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return std::nullopt;
  return local;
}

std::string local_day(std::int64_t seconds) { return day_in(seconds, machine_zone); }

std::string day_in(std::int64_t seconds, const Zone& zone) {
  // tm_year counts from 1900 and tm_mon from 0.
  if (auto local = zone(seconds))
    return fmt::format("{:04}-{:02}-{:02}", local->tm_year + 1900LL, local->tm_mon + 1, local->tm_mday);
  return civil_from_days(floor_div(seconds, 86'400));
}

}  // namespace spend

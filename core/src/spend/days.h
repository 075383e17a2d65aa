// Points in time of the agents' logs: their ISO-8601 stamps as seconds,
// and the local calendar day a moment belongs to.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace spend {

// "2026-03-01T10:00:00.123+01:00", "2026-03-01 10:00:00Z" and the like as
// seconds since 1970-01-01 UTC; none for any other text.
std::optional<std::int64_t> iso_secs(std::string_view text);

// Days since 1970-01-01 in the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day);

// A moment's calendar fields in a time zone; none when they can't be had.
using Zone = std::function<std::optional<std::tm>(std::int64_t seconds)>;

// The machine's own zone (its TZ, else /etc/localtime).
std::optional<std::tm> machine_zone(std::int64_t seconds);

// The day of a moment in the zone, "2026-03-01"; the UTC day when the
// local time can't be had.
std::string day_in(std::int64_t seconds, const Zone& zone);

// The machine's local day of a moment: day_in(seconds, machine_zone).
std::string local_day(std::int64_t seconds);

// The day a moment belongs to; `local_day` outside tests.
using DayOf = std::function<std::string(std::int64_t)>;

}  // namespace spend

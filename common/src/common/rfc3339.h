// Internet date-times (RFC 3339), the one form in which the service and the
// app exchange points in time as text: "2026-01-02T03:04:05Z",
// "2026-01-02T03:04:05.678Z", "2026-01-02T03:04:05+01:00".
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace rfc3339 {

using Time = std::chrono::system_clock::time_point;

// Full date, "T", hours:minutes:seconds, optional fraction of any length,
// then "Z" or a signed offset with a colon. Anything else (a bare date, a
// space for "T", no zone, out-of-range fields) gives none.
std::optional<Time> read(std::string_view text);

// The time in UTC with `fraction_digits` digits of fractional seconds
// (0 to 9; 0 writes no fraction), then "Z". The fraction is cut, not rounded.
std::string write(Time time, int fraction_digits);

}  // namespace rfc3339

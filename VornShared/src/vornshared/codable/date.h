// Points in time in the service's replies: whole milliseconds since the
// Unix epoch, or RFC 3339 texts read with or without fractional seconds.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace VornShared {

using Date = std::chrono::system_clock::time_point;

// None when the count is beyond what a Date holds.
std::optional<Date> dateFromMilliseconds(std::uint64_t milliseconds);

// The service's time-stamp texts; none for any other form.
std::optional<Date> dateFromText(std::string_view text);

}  // namespace VornShared

/*
 * Converts millisecond counts and time-stamp texts to Dates.
 */
#include "vornshared/codable/date.h"

#include "common/rfc3339.h"

namespace VornShared {

std::optional<Date> dateFromMilliseconds(std::uint64_t milliseconds) {
  using namespace std::chrono;
  constexpr auto most =
      static_cast<std::uint64_t>(duration_cast<std::chrono::milliseconds>(Date::duration::max()).count());
  // Compared while still unsigned, so a count beyond the signed range is refused before the cast
  // can turn it negative.
  if (milliseconds > most) return std::nullopt;
  return Date{std::chrono::milliseconds{static_cast<std::int64_t>(milliseconds)}};
}

std::optional<Date> dateFromText(std::string_view text) { return rfc3339::read(text); }

}  // namespace VornShared

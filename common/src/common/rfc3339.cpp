/*
 * Converts between date-time text and system_clock points. read walks the text once with a shared
 * position that digits and expect move forward, checks the fields, then takes the offset off to
 * reach UTC. write goes the other way and always ends in "Z".
 */
#include "common/rfc3339.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

namespace rfc3339 {
namespace {

using namespace std::chrono;

// Reads exactly `count` decimal digits at `at`, moving past them.
std::optional<int> digits(std::string_view text, std::size_t& at, std::size_t count) {
  // On failure `at` stays where it was.
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    char c = text[at + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  at += count;
  return value;
}

bool expect(std::string_view text, std::size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

}  // namespace

std::optional<Time> read(std::string_view text) {
  std::size_t at = 0;
  auto y = digits(text, at, 4);
  if (!y || !expect(text, at, '-')) return std::nullopt;
  auto mo = digits(text, at, 2);
  if (!mo || !expect(text, at, '-')) return std::nullopt;
  auto d = digits(text, at, 2);
  if (!d || !expect(text, at, 'T')) return std::nullopt;
  auto h = digits(text, at, 2);
  if (!h || !expect(text, at, ':')) return std::nullopt;
  auto mi = digits(text, at, 2);
  if (!mi || !expect(text, at, ':')) return std::nullopt;
  auto s = digits(text, at, 2);
  if (!s) return std::nullopt;

  year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
  // ok() knows month lengths and leap years, so 30 February is refused. So is a leap second
  // written as 60.
  if (!date.ok() || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;

  nanoseconds fraction{0};
  if (at < text.size() && text[at] == '.') {
    ++at;
    std::size_t first = at;
    // The first digit counts 100,000,000 ns and the ninth 1 ns. After that the scale is 0, so
    // further digits are read but add nothing: ".678" gives 678,000,000.
    std::int64_t scale = 100'000'000;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      fraction += nanoseconds{(text[at] - '0') * scale};
      scale /= 10;
      ++at;
    }
    if (at == first) return std::nullopt;
  }

  minutes offset{0};
  if (expect(text, at, 'Z')) {
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    int sign = text[at] == '-' ? -1 : 1;
    ++at;
    auto oh = digits(text, at, 2);
    if (!oh || !expect(text, at, ':')) return std::nullopt;
    auto om = digits(text, at, 2);
    if (!om || *oh > 23 || *om > 59) return std::nullopt;
    // The sign covers hours and minutes together: "-05:30" is −330 minutes.
    offset = minutes{sign * (*oh * 60 + *om)};
  } else {
    return std::nullopt;
  }
  // Text left over after the zone makes the whole value invalid.
  if (at != text.size()) return std::nullopt;

  auto local = sys_days{date} + hours{*h} + minutes{*mi} + seconds{*s} + fraction;
  // The offset is subtracted because local time runs ahead of UTC by it: 03:04:05+01:00 is
  // 02:04:05Z.
  return time_point_cast<Time::duration>(local - offset);
}

std::string write(Time time, int fraction_digits) {
  // floor, not a cast towards zero, keeps the fraction non-negative before 1970: −0.25 s becomes
  // second −1 and a fraction of .75.
  auto whole = floor<seconds>(time);
  auto day = floor<days>(whole);
  year_month_day date{day};
  hh_mm_ss<seconds> clock{whole - day};
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                clock.hours().count(), clock.minutes().count(), clock.seconds().count());
  fraction_digits = std::min(fraction_digits, 9);
  if (fraction_digits > 0) {
    auto nanos = duration_cast<nanoseconds>(time - whole).count();
    // Three digits mean six divisions: 5,000,000 ns becomes 5, which the padding below writes as
    // ".005".
    for (int i = fraction_digits; i < 9; ++i) nanos /= 10;
    out += fmt::format(".{:0{}}", nanos, fraction_digits);
  }
  out += 'Z';
  return out;
}

}  // namespace rfc3339

/*
 * Holds the helpers for judging whether an agent is stuck: the usual length of a turn, the JSON of
 * a verdict, the modes in which an agent asks rarely, and the reading of timestamps. `epoch_ms`
 * cuts a text into pieces with `split`, reads them with `integer` and `seconds_ms`, and counts the
 * days with `days_from_civil`. Nothing is shared between calls, and text that doesn't parse gives
 * an empty result.
 */
#include "stuck/stuck.h"

#include <algorithm>

#include "base/utf8/utf8.h"

namespace stuck {
namespace {

// A decimal integer with an optional sign; nothing else.
std::optional<std::int64_t> integer(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // Twelve digits stay far below the 64-bit limit, so the loop can't overflow. The sign is already
  // gone and doesn't count.
  if (text.empty() || text.size() > 12) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

// Milliseconds of a seconds text that may carry a sign and a fraction,
// rounded to the nearest whole, halves away from zero.
std::optional<std::int64_t> seconds_ms(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  auto dot = text.find('.');
  std::string_view whole = text.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  // "5." and ".5" both pass; a lone "." or an empty text doesn't.
  if (whole.empty() && fraction.empty()) return std::nullopt;
  if (whole.size() > 12) return std::nullopt;
  std::int64_t ms = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') return std::nullopt;
    ms = ms * 10 + (c - '0');
  }
  ms *= 1000;
  std::int64_t part = 0;
  for (std::size_t i = 0; i < fraction.size(); ++i) {
    const char c = fraction[i];
    if (c < '0' || c > '9') return std::nullopt;
    // Three digits make the milliseconds and the fourth rounds them: "1.2345" gives 234, then 235,
    // so 1235 in all. Later digits are still checked but change nothing.
    if (i < 3) part = part * 10 + (c - '0');
    if (i == 3 && c >= '5') part += 1;
  }
  // Pads a short fraction, so that "1.5" means 500 ms and not 5.
  for (std::size_t i = fraction.size(); i < 3; ++i) part *= 10;
  // Adding lets a round-up carry into the seconds: "0.9996" gives a part of 1000. The sign comes
  // last, which is why halves round away from zero.
  ms += part;
  return negative ? -ms : ms;
}

// Splits at the first `sep`; none when it isn't there.
std::optional<std::pair<std::string_view, std::string_view>> split(std::string_view text, char sep) {
  auto at = text.find(sep);
  if (at == std::string_view::npos) return std::nullopt;
  return std::pair(text.substr(0, at), text.substr(at + 1));
}

}  // namespace

nlohmann::json to_json(const Stuck& stuck) {
  struct Writer {
    nlohmann::json operator()(const SameError& s) const { return {{"why", "same_error"}, {"count", s.count}}; }
    nlohmann::json operator()(const NoProgress& s) const { return {{"why", "no_progress"}, {"since", s.since}}; }
    nlohmann::json operator()(const LongRun&) const { return {{"why", "long_run"}}; }
  };
  return std::visit(Writer{}, stuck);
}

nlohmann::json to_json(AsksRarely why) {
  switch (why) {
    case AsksRarely::auto_:
      return "auto";
    case AsksRarely::bypass:
      return "bypass";
    case AsksRarely::accept_edits:
      return "accept_edits";
  }
  // Reached only by a value outside the enumerators.
  return nullptr;
}

std::optional<AsksRarely> asks_rarely(std::string_view mode) {
  if (mode == "auto") return AsksRarely::auto_;
  if (mode == "bypassPermissions") return AsksRarely::bypass;
  if (mode == "acceptEdits") return AsksRarely::accept_edits;
  return std::nullopt;
}

std::optional<std::uint64_t> usual_turn_ms(std::vector<std::uint64_t> lengths) {
  if (lengths.size() < 3) return std::nullopt;
  // Sorts the function's own copy. For 10, 20, 30 and 40 the index is 2, so the result is 30.
  std::ranges::sort(lengths);
  return lengths[lengths.size() / 2];
}

// Days from 1970-01-01 to a Gregorian date, negative before it. Years are counted from March, so
// that a leap day comes last and January and February belong to the year before. For 2000-03-01
// the era is 5 and the day within it 0: 5 * 146097 - 719468 = 11017.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Rounds down for negative years too, which keeps `yoe` within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::optional<std::uint64_t> epoch_ms(std::string_view text) {
  text = utf8::trim(text);
  const auto cut = text.find_first_of("T ");
  if (cut == std::string_view::npos) return std::nullopt;
  std::string_view date = text.substr(0, cut), time = text.substr(cut + 1);

  // A year with a leading minus is refused, because the first split then leaves it empty.
  auto ym = split(date, '-');
  if (!ym) return std::nullopt;
  auto md = split(ym->second, '-');
  if (!md) return std::nullopt;
  auto year = integer(ym->first), month = integer(md->first), day = integer(md->second);
  if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;

  std::int64_t correction = 0;
  // Searched in the time part alone, as the dashes of the date would match. A text without a zone
  // is read as UTC.
  const auto zone_at = time.find_first_of("Zz+-");
  if (zone_at != std::string_view::npos) {
    std::string_view zone = time.substr(zone_at);
    time = time.substr(0, zone_at);
    if (zone != "Z" && zone != "z") {
      const char sign = zone[0];
      std::string_view rest = zone.substr(1);
      // Minutes start at 0 so that a zone such as "+02" is enough.
      std::optional<std::int64_t> hours, minutes = 0;
      if (auto hm = split(rest, ':')) {
        hours = integer(hm->first);
        minutes = integer(hm->second);
      } else {
        hours = integer(rest);
      }
      if (!hours || !minutes) return std::nullopt;
      const std::int64_t amount = *hours * 3600 + *minutes * 60;
      // A zone ahead of UTC is subtracted: "+02:00" gives -7200 seconds, so 03:00 there is 01:00
      // UTC.
      correction = sign == '-' ? amount : -amount;
    }
  }

  auto hm = split(time, ':');
  if (!hm) return std::nullopt;
  // Seconds are required; a time such as "12:30" gives none.
  auto ms = split(hm->second, ':');
  if (!ms) return std::nullopt;
  auto hours = integer(hm->first), minutes = integer(ms->first);
  auto seconds = seconds_ms(ms->second);
  if (!hours || !minutes || !seconds) return std::nullopt;

  const std::int64_t days = days_from_civil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day));
  // Every piece has at most 12 digits, so 128 bits can't overflow.
  using Wide = __int128;
  const Wide total = (Wide(days) * 86400 + correction + Wide(*hours) * 3600 + Wide(*minutes) * 60) * 1000 + *seconds;
  // The result is unsigned, so moments before 1970 give none.
  if (total < 0 || total > Wide(UINT64_MAX)) return std::nullopt;
  return static_cast<std::uint64_t>(total);
}

}  // namespace stuck

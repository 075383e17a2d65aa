// Today's token spend ("spend.today", and "spend.limit", which answers with
// the same record): each agent's use, the day's total and the daily limit,
// with the words that present them.
#pragma once

#include "client/json_decode.h"
#include "models/enum_words.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace VornShared {

struct SpendTokens {
  std::uint64_t input = 0;
  std::uint64_t output = 0;
  std::uint64_t cacheRead = 0;
  std::uint64_t cacheWrite = 0;
  std::uint64_t total = 0;  // as the service sends it

  SpendTokens() = default;
  // `total` is the sum, which must fit in 64 bits.
  SpendTokens(std::uint64_t input, std::uint64_t output, std::uint64_t cacheRead, std::uint64_t cacheWrite)
      : input(input),
        output(output),
        cacheRead(cacheRead),
        cacheWrite(cacheWrite),
        total(input + output + cacheRead + cacheWrite) {}
  bool operator==(const SpendTokens&) const = default;
};

// One agent's use today.
struct SpendRow {
  enum class State { tokens, notRecorded };

  std::string target;
  std::string kind;
  State state = State::tokens;
  std::optional<std::string> why;  // why the use can't be counted, a clause without a full stop
  SpendTokens tokens;
  std::optional<double> usd;  // at API prices
  std::vector<std::string> models;
  std::vector<std::string> unpricedModels;
  bool ended = false;

  // The target, and " ended" after it for an agent that has ended.
  std::string id() const;
  bool operator==(const SpendRow&) const = default;
};

struct SpendTotal {
  SpendTokens tokens;
  std::optional<double> usd;
  std::uint64_t unpriced = 0;  // tokens of models without an API price, not in `usd`
  std::int64_t agents = 0;
  bool operator==(const SpendTotal&) const = default;
};

struct SpendLimit {
  // Ordered: under < near < over.
  enum class Level { under, near, over };

  std::uint64_t tokens = 0;
  double share = 0;  // the day's tokens over the limit, to 3 decimals
  Level level = Level::under;
  bool operator==(const SpendLimit&) const = default;
};

struct SpendToday {
  std::string day;
  std::vector<SpendRow> agents;
  SpendTotal total;
  std::optional<SpendLimit> limit;
  std::string pricesAsOf;  // year-month-day

  // The first live row of that exact target; an ended row never.
  std::optional<SpendRow> row(std::string_view target) const;
  bool operator==(const SpendToday&) const = default;
};

template <>
struct EnumWords<SpendRow::State> {
  static constexpr std::array words{std::pair{SpendRow::State::tokens, "tokens"},
                                    std::pair{SpendRow::State::notRecorded, "not_recorded"}};
};
template <>
struct EnumWords<SpendLimit::Level> {
  using L = SpendLimit::Level;
  static constexpr std::array words{std::pair{L::under, "under"}, std::pair{L::near, "near"},
                                    std::pair{L::over, "over"}};
};

inline auto jsonRecord(const SpendTokens*) {
  return record(required("input", &SpendTokens::input), required("output", &SpendTokens::output),
                required("cache_read", &SpendTokens::cacheRead), required("cache_write", &SpendTokens::cacheWrite),
                required("total", &SpendTokens::total));
}
inline auto jsonRecord(const SpendRow*) {
  return record(required("target", &SpendRow::target), required("kind", &SpendRow::kind),
                required("state", &SpendRow::state), optional("why", &SpendRow::why),
                required("tokens", &SpendRow::tokens), optional("usd", &SpendRow::usd),
                required("models", &SpendRow::models), required("unpriced_models", &SpendRow::unpricedModels),
                required("ended", &SpendRow::ended));
}
inline auto jsonRecord(const SpendTotal*) {
  return record(required("tokens", &SpendTotal::tokens), optional("usd", &SpendTotal::usd),
                required("unpriced", &SpendTotal::unpriced), required("agents", &SpendTotal::agents));
}
inline auto jsonRecord(const SpendLimit*) {
  return record(required("tokens", &SpendLimit::tokens), required("share", &SpendLimit::share),
                required("level", &SpendLimit::level));
}
inline auto jsonRecord(const SpendToday*) {
  return record(required("day", &SpendToday::day), required("agents", &SpendToday::agents),
                required("total", &SpendToday::total), optional("limit", &SpendToday::limit),
                required("prices_as_of", &SpendToday::pricesAsOf));
}

namespace SpendWords {

// The percentage of the limit at which the first warning comes.
inline constexpr std::int64_t near = 80;
// "Spend: not recorded", looked up once, on first use.
const std::string& notRecorded();

// A count in compact notation ("1.5K"), beyond 2^63 − 1 shown as that.
std::string count(std::uint64_t n);
// "%@ tokens".
std::string tokens(std::uint64_t n);
// "≈ $1.23 at API prices"; below half a cent, "≈ under $0.01 at API prices".
std::string dollars(double usd);
// The row's line: its tokens today and their cost, or that none were used or counted.
std::string line(const SpendRow& row);
// "In … · Out … · Cache read … · Cache write …".
std::string breakdown(const SpendTokens& tokens);
// Why a row can't be counted, or its breakdown, models and unpriced models, a line each.
std::string detail(const SpendRow& row);
// The day's cost and agent count, and the tokens the cost leaves out.
std::string totalDetail(const SpendTotal& total);
// "57% of today's limit of 1M tokens", or "Over today's limit of …".
std::string limit(const SpendLimit& limit);
// The notice's title and body for a limit near or over; nothing under it.
std::optional<std::pair<std::string, std::string>> warning(const SpendLimit& limit, std::uint64_t used);
// When the warnings come.
std::string warns();
// The price table's date in the abbreviated style; text that isn't a date unchanged.
std::string asOf(std::string_view day);

}  // namespace SpendWords
}  // namespace VornShared

// Today's token spend ("spend.today", and "spend.limit", which answers with
// the same record): each agent's use, the day's total and the daily limit,
// with the words that present them.
#pragma once

#include "vornshared/codable/enum_words.h"
#include "vornshared/codable/reply_decode.h"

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

constexpr auto json_enum(const SpendRow::State*) {
  return json::words<SpendRow::State>(
      {{"tokens", SpendRow::State::tokens}, {"not_recorded", SpendRow::State::notRecorded}});
}
constexpr auto json_enum(const SpendLimit::Level*) {
  using L = SpendLimit::Level;
  return json::words<SpendLimit::Level>({{"under", L::under}, {"near", L::near}, {"over", L::over}});
}

inline auto json_record(const SpendTokens*) {
  return json::record(
      "SpendTokens", json::required("input", &SpendTokens::input), json::required("output", &SpendTokens::output),
      json::required("cache_read", &SpendTokens::cacheRead), json::required("cache_write", &SpendTokens::cacheWrite),
      json::required("total", &SpendTokens::total));
}
inline auto json_record(const SpendRow*) {
  return json::record("SpendRow", json::required("target", &SpendRow::target), json::required("kind", &SpendRow::kind),
                      json::required("state", &SpendRow::state), json::field("why", &SpendRow::why),
                      json::required("tokens", &SpendRow::tokens), json::field("usd", &SpendRow::usd),
                      json::required("models", &SpendRow::models),
                      json::required("unpriced_models", &SpendRow::unpricedModels),
                      json::required("ended", &SpendRow::ended));
}
inline auto json_record(const SpendTotal*) {
  return json::record("SpendTotal", json::required("tokens", &SpendTotal::tokens), json::field("usd", &SpendTotal::usd),
                      json::required("unpriced", &SpendTotal::unpriced), json::required("agents", &SpendTotal::agents));
}
inline auto json_record(const SpendLimit*) {
  return json::record("SpendLimit", json::required("tokens", &SpendLimit::tokens),
                      json::required("share", &SpendLimit::share), json::required("level", &SpendLimit::level));
}
inline auto json_record(const SpendToday*) {
  return json::record("SpendToday", json::required("day", &SpendToday::day),
                      json::required("agents", &SpendToday::agents), json::required("total", &SpendToday::total),
                      json::field("limit", &SpendToday::limit),
                      json::required("prices_as_of", &SpendToday::pricesAsOf));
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

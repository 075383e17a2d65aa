/*
 * Turns the day's spend records into the text shown for them. Token counts go through count and
 * costs through dollars, so the row line, the day's total and the limit texts write amounts alike.
 * The functions only read the records and return new strings; the one thing kept between calls is
 * the text in notRecorded.
 */
#include "vornshared/models/spend.h"

#include "vornshared/words/formats.h"
#include "vornshared/words/localized.h"
#include "vornshared/words/words.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace VornShared {

// A live and an ended row of the same target thus get different ids, "x" and "x ended".
std::string SpendRow::id() const { return ended ? target + " ended" : target; }

std::optional<SpendRow> SpendToday::row(std::string_view target) const {
  for (const auto& each : agents)
    if (each.target == target && !each.ended) return each;
  return std::nullopt;
}

namespace SpendWords {
namespace {

// ⌊share × 100⌋, in doubles as the share comes; a share that isn't finite shows 0.
std::int64_t percent(double share) {
  // Rounding down keeps a share from showing a percentage it hasn't reached: 0.799 gives 79, not
  // 80.
  double product = std::floor(share * 100);
  // Must come before the cast, since converting NaN or an infinity to an integer is undefined in
  // C++.
  if (!std::isfinite(product)) return 0;
  return static_cast<std::int64_t>(std::clamp(product, -1e15, 1e15));
}

}  // namespace

const std::string& notRecorded() {
  static const std::string text = L("Spend: not recorded");
  return text;
}

std::string count(std::uint64_t n) {
  // The cap is applied while the number is still unsigned; casting first could turn a huge count
  // negative.
  constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return Formats::compactCount(static_cast<std::int64_t>(std::min(n, most)));
}

std::string tokens(std::uint64_t n) { return L("%@ tokens", {count(n)}); }

std::string dollars(double usd) {
  // The split is at half a cent: 0.004 is worded as under a cent, 0.005 is formatted as an amount.
  if (usd < 0.005) return L("≈ under %@ at API prices", {Formats::usd(0.01)});
  return L("≈ %@ at API prices", {Formats::usd(usd)});
}

std::string line(const SpendRow& row) {
  // The state is tested before the total, because an uncounted row may hold a total of 0 and would
  // then claim that no tokens were used.
  if (row.state == SpendRow::State::notRecorded) return notRecorded();
  if (row.tokens.total == 0) return L("No tokens used yet today");
  std::string out = L("%@ tokens today", {count(row.tokens.total)});
  if (row.usd) out += " · " + dollars(*row.usd);
  return out;
}

std::string breakdown(const SpendTokens& tokens) {
  return joined({L("In %@", {count(tokens.input)}), L("Out %@", {count(tokens.output)}),
                 L("Cache read %@", {count(tokens.cacheRead)}), L("Cache write %@", {count(tokens.cacheWrite)})},
                " · ");
}

std::string detail(const SpendRow& row) {
  if (row.state == SpendRow::State::notRecorded)
    return row.why ? L("Vorn can't count it: %@.", {CoreWords::say(*row.why)}) : notRecorded();
  // The breakdown is always the first line; an empty model list adds no line, so the text has one
  // to three.
  std::vector<std::string> lines{breakdown(row.tokens)};
  if (!row.models.empty()) lines.push_back(joined(row.models, ", "));
  if (!row.unpricedModels.empty()) lines.push_back(L("No API price for %@", {joined(row.unpricedModels, ", ")}));
  return joined(lines, "\n");
}

std::string totalDetail(const SpendTotal& total) {
  std::vector<std::string> parts;
  if (total.usd) parts.push_back(dollars(*total.usd));
  parts.push_back(total.agents == 1 ? L("1 agent") : L("%lld agents", {total.agents}));
  std::string out = joined(parts, " · ");
  // This line qualifies the cost above it, so it is left out when there is no cost.
  if (total.usd && total.unpriced > 0)
    out += "\n" + L("Not counting %@ tokens of models with no API price here", {count(total.unpriced)});
  return out;
}

std::string limit(const SpendLimit& limit) {
  // The level picks the wording, not the share; under and near both show the percentage.
  if (limit.level == SpendLimit::Level::over) return L("Over today's limit of %@", {tokens(limit.tokens)});
  return L("%lld%% of today's limit of %@", {percent(limit.share), tokens(limit.tokens)});
}

std::optional<std::pair<std::string, std::string>> warning(const SpendLimit& limit, std::uint64_t used) {
  if (limit.level == SpendLimit::Level::under) return std::nullopt;
  // The argument near is the constant 80, not the level, so a share of 0.93 is still announced as
  // 80%.
  std::string title = limit.level == SpendLimit::Level::near ? L("%lld%% of today's token limit", {near})
                                                             : L("Today's token limit reached");
  return std::pair{title, L("Your agents have used %@ of %@ tokens today. Nothing has been paused.",
                            {count(used), count(limit.tokens)})};
}

std::string warns() { return L("Vorn tells you at %lld%% and at %lld%%. Nothing is paused.", {near, 100}); }

std::string asOf(std::string_view day) { return Formats::abbreviatedDay(day); }

}  // namespace SpendWords
}  // namespace VornShared

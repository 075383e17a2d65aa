/*
 * Checks how a day's token spend is decoded from JSON, looked up, compared and put into words. The
 * word tests set up an English or French language bundle first and then compare whole texts, so
 * separators and plurals count too. Two helpers build rows and limits in code, while the decoding
 * tests start from one good reply and change copies of it.
 */
#include "vornshared/models/spend.h"

#include "language_bundle.h"
#include "vornshared/codable/reply_decode.h"

#include <gtest/gtest.h>

using namespace VornShared;
using VornSharedTest::LanguageBundle;
using Json = nlohmann::json;

namespace {

SpendRow row(std::string target, bool ended, std::uint64_t total = 0) {
  SpendRow out;
  out.target = std::move(target);
  out.kind = "claude";
  out.ended = ended;
  out.tokens.total = total;
  return out;
}

// The limit is always a million tokens, and the level is given apart from the share. Pairs that
// disagree, such as under with 1.5, show which of the two a text goes by.
SpendLimit at(SpendLimit::Level level, double share) { return {1000000, share, level}; }

}  // namespace

TEST(SpendModels, RowsAndIds) {
  SpendToday today;
  // The ended row comes first, so a lookup that took the first matching target would fail here.
  today.agents = {row("a", true), row("a", false, 7)};
  EXPECT_EQ(today.row("a"), today.agents[1]);
  EXPECT_EQ(today.row("A"), std::nullopt);
  today.agents.pop_back();
  EXPECT_EQ(today.row("a"), std::nullopt) << "an ended row is never the agent's";
  EXPECT_EQ(row("w1", false).id(), "w1");
  EXPECT_EQ(row("w1", true).id(), "w1 ended");
  EXPECT_EQ(SpendTokens(1, 2, 3, 4).total, 10u);
}

TEST(SpendModels, LevelsAreOrdered) {
  using L = SpendLimit::Level;
  EXPECT_LT(L::under, L::near);
  EXPECT_LT(L::near, L::over);
  EXPECT_LT(L::under, L::over);
  EXPECT_FALSE(L::near < L::near);
  // The share is compared as a plain double, and NaN equals nothing, so a limit holding one
  // differs even from itself.
  SpendLimit notANumber{1, std::nan(""), L::under};
  EXPECT_NE(notANumber, notANumber);
}

TEST(SpendWordsEnglish, CountsAndDollars) {
  auto english = LanguageBundle::english();
  EXPECT_EQ(SpendWords::count(1500), "1.5K");
  // A count above the signed 64-bit maximum must read like that maximum and not wrap: cast to
  // signed, the first number would be -1.
  EXPECT_EQ(SpendWords::count(18446744073709551615ull), SpendWords::count(9223372036854775807ull));
  EXPECT_EQ(SpendWords::tokens(2000000), "2M tokens");
  // The border lies at half a cent: 0.004 gets the words for less than a cent, while 0.005 already
  // shows as $0.01. Larger amounts are rounded to two places.
  struct Case {
    double usd;
    const char* want;
  } cases[] = {
      {0.004, "≈ under $0.01 at API prices"}, {0, "≈ under $0.01 at API prices"}, {0.005, "≈ $0.01 at API prices"},
      {2, "≈ $2.00 at API prices"},           {1.234, "≈ $1.23 at API prices"},
  };
  for (const auto& c : cases) EXPECT_EQ(SpendWords::dollars(c.usd), c.want) << c.usd;
}

TEST(SpendWordsEnglish, RowLinesAndDetails) {
  auto english = LanguageBundle::english();
  // A total of 0 wins over the price set below, so no dollars appear beside it.
  SpendRow counted = row("w1", false, 0);
  counted.usd = 3.5;
  EXPECT_EQ(SpendWords::line(counted), "No tokens used yet today");
  counted.tokens = SpendTokens(1200, 300, 0, 0);
  EXPECT_EQ(SpendWords::line(counted), "1.5K tokens today · ≈ $3.50 at API prices");
  counted.usd.reset();
  EXPECT_EQ(SpendWords::line(counted), "1.5K tokens today");
  EXPECT_EQ(SpendWords::detail(counted), "In 1.2K · Out 300 · Cache read 0 · Cache write 0");
  counted.models = {"opus", "haiku"};
  counted.unpricedModels = {"mystery", "other"};
  EXPECT_EQ(SpendWords::detail(counted),
            "In 1.2K · Out 300 · Cache read 0 · Cache write 0\nopus, haiku\nNo API price for mystery, other");

  // The state decides before the count does, so the 900 tokens must not show.
  SpendRow notCounted = row("w2", false, 900);
  notCounted.state = SpendRow::State::notRecorded;
  EXPECT_EQ(SpendWords::line(notCounted), "Spend: not recorded");
  EXPECT_EQ(SpendWords::detail(notCounted), "Spend: not recorded");
  notCounted.why = "its sessions are kept where Vorn can't read them";
  EXPECT_EQ(SpendWords::detail(notCounted), "Vorn can't count it: its sessions are kept where Vorn can't read them.");
}

TEST(SpendWordsEnglish, Totals) {
  auto english = LanguageBundle::english();
  // With no price at all, the 5000 unpriced tokens go unmentioned. Once usd is set, a second line
  // says that the price leaves them out.
  SpendTotal total{SpendTokens(), std::nullopt, 5000, 2};
  EXPECT_EQ(SpendWords::totalDetail(total), "2 agents");
  total.agents = 1;
  total.usd = 0.5;
  EXPECT_EQ(SpendWords::totalDetail(total),
            "≈ $0.50 at API prices · 1 agent\nNot counting 5K tokens of models with no API price here");
  total.unpriced = 0;
  total.agents = 0;
  EXPECT_EQ(SpendWords::totalDetail(total), "≈ $0.50 at API prices · 0 agents");
}

TEST(SpendWordsEnglish, LimitsAndWarnings) {
  auto english = LanguageBundle::english();
  using L = SpendLimit::Level;
  // The percentage is cut, not rounded: 0.57 * 100 is slightly under 57 as a double and gives 56,
  // and 0.999 stays at 99. The level, not the share, picks the wording, so under with 1.5 still
  // prints 150%.
  struct Case {
    SpendLimit limit;
    const char* want;
  } cases[] = {
      {at(L::near, 0.8), "80% of today's limit of 1M tokens"},
      {at(L::under, 0.079), "7% of today's limit of 1M tokens"},
      {at(L::under, 0.57), "56% of today's limit of 1M tokens"},
      {at(L::under, 0.29), "28% of today's limit of 1M tokens"},
      {at(L::near, 0.999), "99% of today's limit of 1M tokens"},
      {at(L::over, 1.2), "Over today's limit of 1M tokens"},
      {at(L::under, 1.5), "150% of today's limit of 1M tokens"},
  };
  for (const auto& c : cases) EXPECT_EQ(SpendWords::limit(c.limit), c.want) << c.limit.share;

  EXPECT_EQ(SpendWords::warning(at(L::under, 0.99), 990000), std::nullopt);
  auto near = SpendWords::warning(at(L::near, 0.95), 950000);
  ASSERT_TRUE(near);
  // The title names the threshold, not the current share of 95%; the body carries the real count.
  EXPECT_EQ(near->first, "80% of today's token limit");
  EXPECT_EQ(near->second, "Your agents have used 950K of 1M tokens today. Nothing has been paused.");
  EXPECT_EQ(SpendWords::warning(at(L::over, 1.1), 1100000)->first, "Today's token limit reached");
  EXPECT_EQ(SpendWords::warns(), "Vorn tells you at 80% and at 100%. Nothing is paused.");
  EXPECT_EQ(SpendWords::near, 80);
}

TEST(SpendWordsEnglish, PriceDates) {
  auto english = LanguageBundle::english();
  EXPECT_EQ(SpendWords::asOf("2026-11-16"), "Nov 16, 2026");
  EXPECT_EQ(SpendWords::asOf("16/11/2026"), "16/11/2026");
  EXPECT_EQ(SpendWords::asOf(""), "");
}

TEST(SpendWordsFrench, NumbersInFrenchTextsLookedUp) {
  // The keys are the English texts with their placeholders. The last placeholder of the limit text
  // is filled from the separate tokens entry, so the sentence needs both translations.
  auto french = LanguageBundle::french({{"%@ tokens today", "%@ jetons aujourd'hui"},
                                        {"≈ %@ at API prices", "≈ %@ aux prix de l'API"},
                                        {"%lld%% of today's limit of %@", "%lld %% de la limite du jour de %@"},
                                        {"%@ tokens", "%@ jetons"}});
  SpendRow counted = row("w1", false);
  counted.tokens = SpendTokens(1200, 300, 0, 0);
  counted.usd = 3.5;
  EXPECT_EQ(SpendWords::line(counted), "1,5\u00A0k jetons aujourd'hui · ≈ 3,50\u00A0$US aux prix de l'API");
  EXPECT_EQ(SpendWords::limit(at(SpendLimit::Level::under, 0.57)), "56 % de la limite du jour de 1\u00A0M jetons");
  EXPECT_EQ(SpendWords::asOf("2026-11-16"), "16 nov. 2026");
}

namespace {

// The parts add up to 10 whatever the total says, so a decoder that recomputed it would give 10
// where the test expects 99.
Json tokens(std::uint64_t total) {
  return {{"input", 1}, {"output", 2}, {"cache_read", 3}, {"cache_write", 4}, {"total", total}};
}

Json today() {
  return {{"day", "2026-12-17"},
          {"agents",
           {{{"target", "w1"},
             {"kind", "claude"},
             {"state", "tokens"},
             {"tokens", tokens(99)},
             {"usd", 0.25},
             {"models", {"opus"}},
             {"unpriced_models", Json::array()},
             {"ended", false}},
            {{"target", "w2"},
             {"kind", "vibe"},
             {"state", "not_recorded"},
             {"why", "it keeps no log"},
             {"tokens", tokens(0)},
             {"usd", nullptr},
             {"models", Json::array()},
             {"unpriced_models", Json::array()},
             {"ended", true}}}},
          {"total", {{"tokens", tokens(99)}, {"usd", 0.25}, {"unpriced", 0}, {"agents", 2}}},
          {"limit", {{"tokens", 1000}, {"share", 0.099}, {"level", "under"}}},
          {"prices_as_of", "2026-11-16"}};
}

}  // namespace

TEST(SpendDecoding, Today) {
  auto got = decode<SpendToday>(today());
  ASSERT_TRUE(got) << got.error().description();
  EXPECT_EQ(got->agents[0].tokens.total, 99u) << "the service's total is kept";
  EXPECT_EQ(got->agents[0].usd, 0.25);
  EXPECT_EQ(got->agents[1].state, SpendRow::State::notRecorded);
  EXPECT_EQ(got->agents[1].why, "it keeps no log");
  EXPECT_EQ(got->agents[1].usd, std::nullopt);
  EXPECT_EQ(got->limit, (SpendLimit{1000, 0.099, SpendLimit::Level::under}));
  EXPECT_EQ(got->pricesAsOf, "2026-11-16");

  Json noLimit = today();
  noLimit["limit"] = nullptr;
  EXPECT_EQ(decode<SpendToday>(noLimit)->limit, std::nullopt);
}

TEST(SpendDecoding, EveryKeyCounts) {
  // Each case breaks one thing in a good reply, so the failure has no other cause. Wrong types are
  // not converted: a price in quotes is refused, and so is an agent count of 1.5.
  struct Case {
    const char* pointer;
    Json value;  // null: the key is removed
  } failing[] = {
      {"/prices_as_of", nullptr},
      {"/agents/0/tokens/input", -1},
      {"/agents/0/state", "Tokens"},
      {"/limit/level", "above"},
      {"/agents/0/usd", "0.25"},
      {"/total/unpriced", nullptr},
      {"/agents/1/unpriced_models", nullptr},
      {"/total/agents", 1.5},
      {"/agents/0/ended", nullptr},
      {"/limit/share", nullptr},
  };
  for (const auto& c : failing) {
    Json broken = today();
    Json::json_pointer at(c.pointer);
    // A key is removed through its parent: /agents/0/ended erases ended from the object at
    // /agents/0.
    if (c.value.is_null())
      broken.at(at.parent_pointer()).erase(at.back());
    else
      broken[at] = c.value;
    EXPECT_FALSE(decode<SpendToday>(broken)) << c.pointer;
  }
}

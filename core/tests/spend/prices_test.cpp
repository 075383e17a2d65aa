// The built-in price list: its lookup and the price of one call.
#include <gtest/gtest.h>

#include "prices/prices.h"

namespace {

TEST(Prices, TheTableHoldsEveryRowInOrder) {
  ASSERT_EQ(prices::TABLE.size(), 33u);
  EXPECT_EQ(prices::TABLE.front().model, "claude-fable-5-2");
  EXPECT_EQ(prices::TABLE[13].model, "claude-haiku-5-5");
  EXPECT_EQ(prices::TABLE.back().model, "gpt-5-nano");
  EXPECT_EQ(prices::AS_OF, "2026-11-16");
  for (const auto& row : prices::TABLE)
    if (row.model.starts_with("gpt-")) {
      EXPECT_EQ(row.threshold, 272'000u) << row.model;
      EXPECT_EQ(row.rates.cache_write, row.rates.input) << row.model;
      EXPECT_EQ(row.rates.cache_write_1h, row.rates.input) << row.model;
    }
}

TEST(Prices, LookupIsExactOrDropsOneDatedSuffix) {
  struct Case {
    const char* name;
    const char* found;  // nullptr: no row
  } cases[] = {
      {"claude-opus-4-6", "claude-opus-4-6"},
      {"claude-opus-4-6-20261101", "claude-opus-4-6"},
      {"claude-haiku-4-5-20251001", "claude-haiku-4-5"},
      {"claude-opus-4-6-2026110", nullptr},       // seven digits
      {"claude-opus-4-6-2026110a", nullptr},      // a letter among the eight
      {"CLAUDE-OPUS-4-6", nullptr},               // no case folding
      {" claude-opus-4-6", nullptr},              // no trimming
      {"gpt-5-2025-08-07", nullptr},              // two digits after the last "-"
      {"gpt-5-mini-20250807-20250807", nullptr},  // shortened once only
      {"gpt-5", "gpt-5"},
      {"o3", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const prices::Price* row = prices::of(c.name);
    if (c.found == nullptr) {
      EXPECT_EQ(row, nullptr) << c.name;
    } else {
      ASSERT_NE(row, nullptr) << c.name;
      EXPECT_EQ(row->model, c.found) << c.name;
    }
  }
}

TEST(Prices, ACallCostsItsCountsAtTheRowsRates) {
  struct Case {
    const char* model;
    bool fast;
    std::uint64_t prompt, input, output, cache_read, cache_write, cache_write_1h;
    std::optional<double> usd;
  } cases[] = {
      // At the threshold the lower prices hold; above it the higher ones.
      {"claude-haiku-5-5", false, 100'000, 100'000, 1'000, 0, 0, 0, 0.0105},
      {"claude-haiku-5-5", false, 100'001, 100'000, 1'000, 0, 0, 0, 0.0525},
      {"gpt-5", false, 150'000, 100'000, 10'000, 50'000, 0, 0, 0.23125},
      {"gpt-5", false, 272'000, 1, 0, 0, 0, 0, 1.25e-6},
      {"gpt-5", false, 272'001, 1, 0, 0, 0, 0, std::nullopt},  // above, and no higher prices
      // The one-hour part of the cache writes, capped at all of them.
      {"claude-opus-4-6", false, 0, 0, 0, 0, 500, 800, 500 * 10.0 / 1e6},
      {"claude-opus-4-6", false, 0, 0, 0, 0, 500, 100, (400 * 6.25 + 100 * 10.0) / 1e6},
      {"claude-opus-4-6", true, 0, 1'000, 0, 0, 0, 0, std::nullopt},  // fast mode
      {"no-such-model", false, 0, 1'000, 0, 0, 0, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    auto usd =
        prices::cost(c.model, c.fast, c.prompt, c.input, c.output, c.cache_read, c.cache_write, c.cache_write_1h);
    ASSERT_EQ(usd.has_value(), c.usd.has_value()) << c.model << " " << c.prompt;
    if (usd) {
      EXPECT_DOUBLE_EQ(*usd, *c.usd) << c.model << " " << c.prompt;
    }
  }
  EXPECT_EQ(prices::cost(std::nullopt, false, 0, 1'000, 0, 0, 0, 0), std::nullopt);
}

}  // namespace

/*
 * Pins the exact text made for lists, counts, prices and days, in English and then in French. The
 * Formats calls take no locale, so a test first creates a LanguageBundle and keeps it in a local
 * while it checks. The last test covers dates that can't be read.
 */
#include "vornshared/words/formats.h"

#include "language_bundle.h"

#include <gtest/gtest.h>

#include <limits>

using namespace VornShared;
using VornSharedTest::LanguageBundle;

namespace {

constexpr const char* nbsp = "\u00A0";
constexpr const char* narrow = "\u202F";  // French groups thousands with a narrow no-break space

}  // namespace

TEST(Formats, English) {
  auto english = LanguageBundle::english();
  EXPECT_EQ(Formats::locale(), "en_US");
  EXPECT_EQ(Formats::listPhrase({"1", "2", "3"}), "1, 2, and 3");
  EXPECT_EQ(Formats::listPhrase({"1", "3"}), "1 and 3");
  EXPECT_EQ(Formats::listPhrase({"4"}), "4");
  EXPECT_EQ(Formats::listPhrase({}), "");
  EXPECT_EQ(Formats::compactCount(1500), "1.5K");
  EXPECT_EQ(Formats::compactCount(999), "999");
  EXPECT_EQ(Formats::compactCount(12345678), "12.3M");
  // With no unit above T, 9.22e18 stays a grouped number of trillions, rounded to three
  // significant digits like 12.3M.
  EXPECT_EQ(Formats::compactCount(std::numeric_limits<std::int64_t>::max()), "9,220,000T");
  EXPECT_EQ(Formats::usd(1.234), "$1.23");
  EXPECT_EQ(Formats::usd(0.01), "$0.01");
  EXPECT_EQ(Formats::usd(0.005), "$0.01");
  // 0.125 is exact in binary, so this is a true tie and goes up; rounding half to even would give
  // $0.12.
  EXPECT_EQ(Formats::usd(0.125), "$0.13");
  EXPECT_EQ(Formats::abbreviatedDay("2026-11-16"), "Nov 16, 2026");
}

TEST(Formats, French) {
  auto french = LanguageBundle::french();
  EXPECT_EQ(Formats::locale(), "fr_FR");
  EXPECT_EQ(Formats::listPhrase({"1", "2", "3"}), "1, 2 et 3");
  EXPECT_EQ(Formats::listPhrase({"1", "3"}), "1 et 3");
  EXPECT_EQ(Formats::compactCount(1500), std::string("1,5") + nbsp + "k");
  EXPECT_EQ(Formats::compactCount(std::numeric_limits<std::int64_t>::max()),
            std::string("9") + narrow + "220" + narrow + "000" + nbsp + "Bn");
  EXPECT_EQ(Formats::usd(1.234), std::string("1,23") + nbsp + "$US");
  EXPECT_EQ(Formats::abbreviatedDay("2026-11-16"), "16 nov. 2026");
}

TEST(Formats, DaysThatDontReadComeBackUnchanged) {
  auto english = LanguageBundle::english();
  // 2026-13-01 and 2026-02-30 have the right shape but name no real day; the last fails on its
  // trailing space alone.
  for (const char* text : {"16/11/2026", "", "2026-11-16T00:00:00Z", "2026-13-01", "2026-02-30", "2026-11-16 "})
    EXPECT_EQ(Formats::abbreviatedDay(text), text) << text;
}

/*
 * Feeds a LipWatch pointer positions at given times and checks when it answers grow, open or
 * shrink; after that come the island's column counts and its colour arithmetic. A look() returns
 * at most one change and depends on the looks before it, so the order and spacing of the moves are
 * part of each test. Times are passed in, and nothing waits.
 */
#include "vornkit/attention/island_layout.h"

#include <gtest/gtest.h>

namespace {

using VornKit::LipWatch;
using VornKit::RGB;
using Change = LipWatch::Change;

const LipWatch::Rect zone{100, 0, 200, 30};
const LipWatch::Point inside{150, 10};
const LipWatch::Point outside{150, 100};

// Calls at these times with the pointer at these places; what each call answered.
struct Move {
  double time;
  LipWatch::Point at;
  std::optional<Change> answer;
  // Last and with a default, so that most moves can leave it out.
  bool button = false;
};

void play(LipWatch& watch, const std::vector<Move>& moves, const char* name) {
  for (std::size_t i = 0; i < moves.size(); ++i)
    EXPECT_EQ(watch.look(moves[i].at, moves[i].time, moves[i].button, zone), moves[i].answer)
        << name << ", move " << i << " at " << moves[i].time;
}

TEST(LipWatchTest, RestingGrowsAndNeverOpensUnlessAsked) {
  LipWatch watch;
  // The pointer must rest for 0.15 s: 0.1 s is too short. Grow is answered once, and later looks
  // at the same place stay silent.
  play(watch,
       {{0, inside, std::nullopt},
        {0.1, inside, std::nullopt},
        {0.15, inside, Change::grow},
        {0.4, inside, std::nullopt},
        {2, inside, std::nullopt}},
       "rest");
  EXPECT_TRUE(watch.showing());
}

TEST(LipWatchTest, HoverOpensAfterItGrew) {
  LipWatch watch;
  watch.hoverOpens = true;
  // Opening needs a longer stay than growing: 0.39 s after arriving is too soon, 0.4 s is enough.
  play(watch,
       {{0, inside, std::nullopt},
        {0.15, inside, Change::grow},
        {0.39, inside, std::nullopt},
        {0.4, inside, Change::open},
        {0.6, inside, std::nullopt},
        {1.5, inside, std::nullopt}},
       "hover");
  EXPECT_FALSE(watch.showing()) << "open takes the lip's place; no second grow while it stays";
  // The watch must first see the pointer outside. The rest is then timed from the new arrival, 1.7
  // to 1.85 s.
  play(watch, {{1.6, outside, std::nullopt}, {1.7, inside, std::nullopt}, {1.85, inside, Change::grow}},
       "after leaving, it can grow again");
}

TEST(LipWatchTest, FastPointersAndHeldButtonsDontRest) {
  LipWatch fast;
  std::vector<Move> crossing;
  // 30 points every 0.05 s is 600 points per second, across the zone.
  for (int i = 0; i < 7; ++i) crossing.push_back({i * 0.05, {100.0 + 30 * i, 10}, std::nullopt});
  play(fast, crossing, "fast");
  EXPECT_FALSE(fast.showing());

  LipWatch held;
  // Time with the button down doesn't count as rest. After 0.4 s of holding, the rest begins at
  // 0.5, and grow comes 0.15 s later.
  play(held,
       {{0, inside, std::nullopt, true},
        {0.2, inside, std::nullopt, true},
        {0.4, inside, std::nullopt, true},
        {0.5, inside, std::nullopt},
        {0.65, inside, Change::grow}},
       "button held");
}

// Times a sixteenth of a second apart, exact in binary, so the limits are met exactly.
std::vector<Move> steady(double pointsPerStep, std::optional<Change> last) {
  std::vector<Move> moves;
  // Four looks span 0.1875 s, longer than the 0.15 s needed to grow, so only the speed decides the
  // last answer: 18.75 points a step is 300 per second, 18 points is 288.
  for (int i = 0; i < 4; ++i) moves.push_back({i * 0.0625, {100 + pointsPerStep * i, 10}, std::nullopt});
  moves.back().answer = last;
  return moves;
}

TEST(LipWatchTest, SpeedAtTheLimit) {
  LipWatch limit;
  play(limit, steady(18.75, std::nullopt), "exactly 300 points per second is moving");
  LipWatch slower;
  play(slower, steady(18, Change::grow), "288 points per second rests");
}

TEST(LipWatchTest, LeavingShrinksAfterLingering) {
  LipWatch watch;
  // Coming back at 0.55 cancels the first leaving. After the second, at 1.0, the wait must be
  // longer than 0.25 s: at 1.25 the lip still shows, at 1.3125 it shrinks.
  play(watch,
       {{0, inside, std::nullopt},
        {0.2, inside, Change::grow},
        {0.3, outside, std::nullopt},
        {0.5, outside, std::nullopt},
        {0.55, inside, std::nullopt},
        {1.0, outside, std::nullopt},
        {1.25, outside, std::nullopt},
        {1.3125, outside, Change::shrink},
        {2, outside, std::nullopt}},
       "leave");
  EXPECT_FALSE(watch.showing());
}

TEST(LipWatchTest, ResetKeepsTheChoiceAndTheSamples) {
  LipWatch watch;
  watch.hoverOpens = true;
  play(watch, {{0, inside, std::nullopt}, {0.2, inside, Change::grow}}, "grow");
  watch.reset();
  EXPECT_FALSE(watch.showing());
  EXPECT_TRUE(watch.hoverOpens);
  EXPECT_EQ(watch.samples().size(), 2u);
  // The pointer never left, yet the time before the reset doesn't count: grow comes at 0.45, which
  // is 0.15 s after the first look since then.
  play(watch, {{0.3, inside, std::nullopt}, {0.45, inside, Change::grow}}, "the rest starts again");
}

TEST(LipWatchTest, SamplesKeepAQuarterSecond) {
  LipWatch watch;
  // Samples are taken outside the zone as well. These times are exact in binary, so the one that
  // is just 0.25 s old meets the limit without a rounding error.
  for (double t : {0.0, 0.0625, 0.25, 0.3125}) (void)watch.look(outside, t, false, zone);
  ASSERT_EQ(watch.samples().size(), 3u) << "0.3125 s old goes, 0.25 s old stays";
  EXPECT_EQ(watch.samples().front().time, 0.0625);
}

TEST(IslandLayoutTest, Columns) {
  // Up to four items go in two columns and a fifth brings it down to one. With the second argument
  // true, even two items get a single column.
  EXPECT_EQ(VornKit::IslandLayout::columns(4, false), 2);
  EXPECT_EQ(VornKit::IslandLayout::columns(5, false), 1);
  EXPECT_EQ(VornKit::IslandLayout::columns(2, true), 1);
  EXPECT_EQ(VornKit::IslandLayout::questionLines, 4);
}

TEST(RGBTest, ColourArithmetic) {
  EXPECT_EQ(RGB::white().over(RGB::black(), 0.5), RGB(0.5, 0.5, 0.5));
  // Contrast is (lighter + 0.05) / (darker + 0.05), here 1.05 / 0.05 = 21. The lighter colour goes
  // on top whichever side it is on, so swapping them changes nothing.
  EXPECT_DOUBLE_EQ(RGB::white().contrast(RGB::black()), 21);
  EXPECT_DOUBLE_EQ(RGB::black().contrast(RGB::white()), 21);
  EXPECT_DOUBLE_EQ(RGB::white(0.3).contrast(RGB::white(0.3)), 1);
  EXPECT_DOUBLE_EQ(RGB::white().luminance(), 1);
  EXPECT_DOUBLE_EQ(RGB(0.03928, 0, 0).luminance(), 0.2126 * 0.03928 / 12.92) << "the linear part up to 0.03928";
  EXPECT_EQ(RGB(0xF2B544u), VornKit::IslandPalette::amber);
  EXPECT_EQ(RGB(0xFFF2B544u), VornKit::IslandPalette::amber) << "the top byte is ignored";
  EXPECT_EQ(VornKit::IslandPalette::working, RGB(10 / 255.0, 132 / 255.0, 1));
  EXPECT_EQ(VornKit::IslandPalette::finished, RGB(48 / 255.0, 209 / 255.0, 88 / 255.0));
  // card is a grey level, not a colour, and has to go through white() to become one.
  EXPECT_EQ(RGB::white(VornKit::IslandPalette::card), RGB(0.075, 0.075, 0.075));
}

}  // namespace

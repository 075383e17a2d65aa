/*
 * Pins the texts made from an AwaySummary: durations, counts, the title, the lead and spoken
 * sentences, the agents that ran and the changed files. The functions take no language argument;
 * the tests of the words hold a LanguageBundle, English or French, while they call them. Extreme
 * and reversed times are tried too, since a summary's numbers come from the service.
 */
#include "vornkit/attention/away_words.h"

#include "language_bundle.h"
#include "vornkit/attention/island.h"

#include <gtest/gtest.h>

namespace {

using VornKit::AwaySummary;
namespace AwayWords = VornKit::AwayWords;

// One turn by default, because line() adds the number of turns only when there were more, as in
// "(3 turns)".
AwaySummary::Finished done(const std::string& agent, std::string line, std::int64_t turns = 1) {
  AwaySummary::Finished f;
  f.agent = agent;
  f.line = std::move(line);
  f.turns = turns;
  return f;
}

// Only the length of the absence matters, so the start is fixed. The waiting list stays empty:
// spoken() is given the number of waiting agents separately.
AwaySummary summary(std::int64_t seconds, std::vector<AwaySummary::Finished> finished, std::int64_t files) {
  return AwaySummary::made(1'700'000'000, 1'700'000'000 + seconds, true, {}, std::move(finished), {}, {}, files);
}

class AwayWordsTest : public ::testing::Test {
 protected:
  VornSharedTest::LanguageBundle english = VornSharedTest::LanguageBundle::english();
};

// A summary made without a files count counts the finished elements' changes;
// one given is kept, even none at all.
TEST(AwaySummaryMade, FilesAreTheFinishedChangesUnlessGiven) {
  auto changed = [](std::int64_t n) {
    AwaySummary::Finished f;
    f.changed = n;
    return f;
  };
  // An empty count and a count of 0 differ: changes of 2 and 3 give 5 without a count, but stay 0
  // when 0 is given.
  const struct {
    std::vector<AwaySummary::Finished> finished;
    std::optional<std::int64_t> files;
    std::int64_t expected;
  } cases[] = {{{}, std::nullopt, 0},
               {{changed(2), changed(3)}, std::nullopt, 5},
               {{changed(2), changed(3)}, 0, 0},
               {{changed(2)}, 9, 9}};
  for (const auto& c : cases) {
    auto made = AwaySummary::made(10, 70, true, {}, c.finished, {"a"}, {"b"}, c.files);
    EXPECT_EQ(made.files, c.expected);
    EXPECT_EQ(made.finished, c.finished);
    EXPECT_EQ(made.since, 10);
    EXPECT_EQ(made.until, 70);
    EXPECT_EQ(made.ran, std::vector<std::string>{"a"});
    EXPECT_EQ(made.stillWorking, std::vector<std::string>{"b"});
  }
}

TEST_F(AwayWordsTest, Durations) {
  // At most two units are shown and the rest is cut, not rounded. 90000 s is a day and an hour, "1
  // d 1 h"; a day and 59 minutes is just "1 d", because minutes aren't shown beside days. Anything
  // under a minute, negative values included, becomes "1 min".
  const std::pair<std::int64_t, const char*> rows[] = {
      {0, "1 min"},
      {59, "1 min"},
      {60, "1 min"},
      {-3600, "1 min"},
      {3599, "59 min"},
      {3600, "1 h"},
      {3660, "1 h 1 min"},
      {7200 + 300, "2 h 5 min"},
      {86400, "1 d"},
      {90000, "1 d 1 h"},
      {86400 + 3540, "1 d"},
      {3 * 86400 + 7 * 3600 + 59 * 60, "3 d 7 h"},
      {INT64_MAX, "106751991167300 d 15 h"},
  };
  for (auto [seconds, text] : rows) EXPECT_EQ(AwayWords::duration(seconds), text) << seconds;
}

TEST_F(AwayWordsTest, Counts) {
  // Parts that are 0 are left out, and when all three are 0 a sentence of its own takes their
  // place, so the text is never empty.
  EXPECT_EQ(AwayWords::counts(0, 0, 0), "Your agents worked");
  EXPECT_EQ(AwayWords::counts(1, 2, 1), "1 waiting for you \u00b7 2 finished \u00b7 1 file changed");
  EXPECT_EQ(AwayWords::counts(3, 1, 0), "3 waiting for you \u00b7 1 finished");
  EXPECT_EQ(AwayWords::counts(0, 0, 7), "7 files changed");
}

TEST_F(AwayWordsTest, TitleLeadAndSpoken) {
  // 7800 s, shown as 2 h 10 min.
  auto two = summary(2 * 3600 + 600, {done("a", "Done."), done("b", "Done.")}, 1);
  EXPECT_EQ(AwayWords::title(two), "While you were away \u00b7 2 h 10 min");
  EXPECT_EQ(AwayWords::lead(two), "While you were away: 2 finished, 1 file changed.");
  EXPECT_EQ(AwayWords::spoken(two, 1),
            "While you were away for 2 h 10 min: 1 waiting for you, 2 finished, 1 file changed.");
  // Four changed files aren't enough for a lead, while spoken() in the next check always gives a
  // sentence.
  EXPECT_EQ(AwayWords::lead(summary(60, {}, 4)), std::nullopt) << "no lead without finished agents";
  EXPECT_EQ(AwayWords::spoken(summary(60, {}, 0), 0), "While you were away for 1 min: Your agents worked.");
  // The difference of these two doesn't fit in 64 bits, and signed overflow is undefined, so until
  // can't simply be subtracted from since. The result is treated like any reversed time, "1 min".
  auto backwards = VornKit::AwaySummary::made(INT64_MAX, INT64_MIN, true, {}, {}, {}, {});
  EXPECT_EQ(AwayWords::title(backwards), "While you were away \u00b7 1 min") << "no overflow on the service's numbers";
}

TEST_F(AwayWordsTest, Ran) {
  // Without an agent that ran there is no text, even though x is still working.
  EXPECT_EQ(AwayWords::ran({}, {"x"}), std::nullopt);
  EXPECT_EQ(AwayWords::ran({"a", "b"}, {}), "Ran: a, b");
  // A single agent still working is named; two or more are only counted.
  EXPECT_EQ(AwayWords::ran({"a"}, {"b"}), "Ran: a \u00b7 b still working");
  EXPECT_EQ(AwayWords::ran({"a"}, {"b", "c"}), "Ran: a \u00b7 2 still working");
}

TEST_F(AwayWordsTest, LinesAndFiles) {
  EXPECT_EQ(AwayWords::line(done("a", "Fixed the login page.")), "Fixed the login page.");
  EXPECT_EQ(AwayWords::line(done("a", "Fixed the login page.", 3)), "Fixed the login page. (3 turns)");
  using File = AwaySummary::File;
  EXPECT_EQ(AwayWords::files({File{"src/a.cpp", "edited"}}, 1), "a.cpp");
  // The remainder comes from the total, not from the list: 5 files less the 2 named makes 3 more,
  // although just one further file is listed.
  EXPECT_EQ(AwayWords::files({File{"src/a.cpp", "edited"}, File{"b.h", "added"}, File{"c", "x"}}, 5),
            "a.cpp, b.h and 3 more");
  EXPECT_EQ(AwayWords::files({File{"x/a", ""}, File{"y/a", ""}}, 2), "a, a") << "names are not made unique";
  EXPECT_EQ(AwayWords::files({}, 3), "3 files changed");
  EXPECT_EQ(AwayWords::files({}, 1), "1 file changed");
  // A total of 0 wins over the list, so the file isn't named.
  EXPECT_EQ(AwayWords::files({File{"a", ""}}, 0), std::nullopt);
}

TEST(AwayWordsFrenchTest, EachPieceIsLookedUpAndTheJoinsAreNot) {
  // The keys are whole English phrases with their placeholders. Changing an English text in the
  // code therefore changes its key, and a translation under the old key is no longer found.
  auto french = VornSharedTest::LanguageBundle::french({
      {"%lld finished", "%lld terminés"},
      {"1 file changed", "1 fichier modifié"},
      {"While you were away: %@.", "Pendant votre absence\u00a0: %@."},
      {"While you were away \u00b7 %@", "Pendant votre absence \u00b7 %@"},
      {"%lld h %lld min", "%lld h %lld"},
      {"%@ and %lld more", "%@ et %lld de plus"},
  });
  auto two = summary(3660, {done("a", "Done."), done("b", "Done.")}, 1);
  EXPECT_EQ(AwayWords::lead(two), "Pendant votre absence\u00a0: 2 terminés, 1 fichier modifié.");
  // 3660 s is an hour and a minute. The translated pattern has no "min", so "1 h 1" shows that the
  // duration inside the title is looked up as well.
  EXPECT_EQ(AwayWords::title(two), "Pendant votre absence \u00b7 1 h 1");
  EXPECT_EQ(AwayWords::files({{"a.txt", ""}}, 4), "a.txt et 3 de plus");
  EXPECT_EQ(AwayWords::files({{"a.txt", ""}}, 1), "a.txt");
  // The greeting uses the same sentence as lead(), already translated.
  auto back = VornKit::Island::Back::of(two, {});
  ASSERT_TRUE(back);
  EXPECT_EQ(back->words, "Pendant votre absence\u00a0: 2 terminés, 1 fichier modifié.");
}

}  // namespace

/*
 * Checks wording for shell commands, the headline and an agent's live step by comparing exact
 * strings with what static functions return. Several tests first put a LanguageBundle in a local
 * and then make calls that take no bundle, so the chosen language reaches them by a route other
 * than an argument. Within the command words, splitting into lines underlies the count of further
 * lines, and a Preview carries that count and a cut flag to the notes. Times are offsets from a
 * fixed Date, so no result depends on the real clock.
 */
#include "language_bundle.h"
#include "vornshared/models/live_step.h"
#include "vornshared/words/command_text.h"
#include "vornshared/words/headline.h"

#include <gtest/gtest.h>

using namespace VornShared;
using namespace std::chrono_literals;
using VornSharedTest::LanguageBundle;

// Trailing breaks are dropped while leading and inner blank lines stay, and the result holds at
// least one line: four breaks alone give one empty line, yet "\nrm x" gives two lines.
TEST(CommandTextWords, Lines) {
  auto english = LanguageBundle::english();
  using Lines = std::vector<std::string>;
  // CR LF counts as one break, and vertical tab, form feed, U+0085, U+2028 and U+2029 break a line
  // as well. The literals are split after such bytes because a hex escape takes in every hex digit
  // that follows: "\x0Bc" would be read as a single escape.
  struct Case {
    const char* command;
    Lines want;
  } cases[] = {
      {"", {""}},
      {"\n\r\n\n", {""}},
      {"ls -la\n\n", {"ls -la"}},
      {"\nrm x", {"", "rm x"}},
      {"a\r\nb", {"a", "b"}},
      {"a\rb\x0B"
       "c\x0C"
       "d",
       {"a", "b", "c", "d"}},
      {"a\xC2\x85"
       "b\xE2\x80\xA8"
       "c\xE2\x80\xA9"
       "d",
       {"a", "b", "c", "d"}},
      {"a\n\nb", {"a", "", "b"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CommandText::lines(c.command), c.want) << c.command;
    // The first line is not counted as a further one, so "a\n\nb" has 3 lines and 2 more, and an
    // empty command has 0 more.
    EXPECT_EQ(CommandText::more(c.command), static_cast<std::int64_t>(c.want.size()) - 1) << c.command;
  }
}

// The ellipsis takes up one character of the limit: "echo hi" at 5 keeps four characters plus "…".
// Text that fits exactly gets no ellipsis, even when other lines follow it.
TEST(CommandTextWords, FirstLineCountsCharacters) {
  EXPECT_EQ(CommandText::first("echo hi\nmore", 7), "echo hi");
  EXPECT_EQ(CommandText::first("echo hi", 5), "echo…");
  EXPECT_EQ(CommandText::first("e\xCC\x81"
                               "e\xCC\x81"
                               "e\xCC\x81",
                               2),
            "e\xCC\x81…")
      << "a letter and its accent are one character, kept as they were written";
  // A limit of 1 leaves room for the ellipsis alone.
  EXPECT_EQ(CommandText::first("abc", 1), "…");
}

TEST(CommandTextWords, Previews) {
  using Preview = CommandText::Preview;
  std::string ten;
  for (int i = 1; i <= 10; ++i) ten += "line " + std::to_string(i) + "\n";
  // A line break uses up one character. With a limit of 6, "ab" and its break take 3, the
  // remaining 3 become "cd…", and "ij" counts as one hidden line. A line that starts with no room
  // left still shows as "…", so "abcde\n…" is longer than its limit of 5, and a limit of -5 also
  // gives "…".
  struct Case {
    std::string command;
    std::int64_t lines, characters;
    Preview want;
  } cases[] = {
      {"abcde", 3, 5, {"abcde", 0, false}},
      {"abcde\nfg", 2, 5, {"abcde\n…", 0, true}},
      {"abcde\nfg", 2, 4, {"abc…", 1, true}},
      {"a\nb\nc", 0, 100, {"", 3, false}},
      {ten, 4, 1000, {"line 1\nline 2\nline 3\nline 4", 6, false}},
      {"abc", 1, -5, {"…", 0, true}},
      {"ab\ncdefgh\nij", 2, 6, {"ab\ncd…", 1, true}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CommandText::preview(c.command, c.lines, c.characters), c.want) << c.command << " " << c.characters;
}

TEST(CommandTextWords, NotesAndReasons) {
  auto english = LanguageBundle::english();
  EXPECT_EQ(CommandText::shortenedWords({"x", 6, false}), "+6 more lines");
  EXPECT_EQ(CommandText::shortenedWords({"x", 1, true}), "+1 more line") << "hidden lines win over the cut";
  EXPECT_EQ(CommandText::shortenedWords({"x", 0, true}), "The command is longer than shown");
  EXPECT_EQ(CommandText::shortenedWords({"x", 0, false}), std::nullopt);
  // The extra parentheses are needed because the preprocessor would otherwise split the macro
  // argument at the commas inside the braces.
  EXPECT_FALSE((CommandText::Preview{"x", 0, false}.shortened()));
  EXPECT_TRUE((CommandText::Preview{"x", 0, true}.shortened()));

  EXPECT_EQ(CommandText::answerReason("w1", "npm test"), "Answer w1: npm test");
  EXPECT_EQ(CommandText::answerReason("w1", "a\nb\nc"), "Answer w1: a (+2 more lines)");
  EXPECT_EQ(CommandText::answerReason("w1", "a\nb"), "Answer w1: a (+1 more line)");
  // One character over the limit of 60: 59 are kept and the ellipsis is the sixtieth.
  std::string long61(61, 'x');
  EXPECT_EQ(CommandText::answerReason("w1", long61), "Answer w1: " + std::string(59, 'x') + "…");
}

TEST(CommandTextWords, FrenchFormsFillThePieces) {
  // The reason is put together from two separate entries, the outer sentence and the note in
  // brackets. One further line has an entry of its own instead of filling 1 into the plural.
  auto french = LanguageBundle::french({{"+%lld more lines", "+%lld lignes de plus"},
                                        {"Answer %@: %@", "Répondre à %@ : %@"},
                                        {"+1 more line", "+1 ligne de plus"}});
  EXPECT_EQ(CommandText::answerReason("w1", "a\nb\nc"), "Répondre à w1 : a (+2 lignes de plus)");
  EXPECT_EQ(CommandText::moreWords(1), "+1 ligne de plus");
}

TEST(HeadlineWords, QuietAndOneWaiting) {
  auto english = LanguageBundle::english();
  Date now{};
  // With no agents there is no status, only the greeting if one is given, and with neither there
  // is no headline at all. The number working is left out when it is zero.
  struct Case {
    std::int64_t working, agents;
    std::optional<std::string> back, want;
  } cases[] = {
      {0, 0, {}, {}},
      {0, 0, "Welcome back.", "Welcome back."},
      {0, 2, {}, "All quiet."},
      {1, 2, {}, "All quiet. 1 agent working."},
      {3, 3, "Welcome back.", "Welcome back. All quiet. 3 agents working."},
  };
  for (const auto& c : cases) EXPECT_EQ(Headline::line({}, c.working, c.agents, c.back, now), c.want) << c.agents;
  // Someone waiting replaces the quiet text even with 4 working, and a single one is named without
  // its age, here five hours.
  EXPECT_EQ(Headline::line({{"w1", now - 5h}}, 4, 0, std::nullopt, now), "w1 needs you");
  EXPECT_EQ(Headline::backFor, 600s);
}

TEST(HeadlineWords, AgeOfTheOldest) {
  auto english = LanguageBundle::english();
  Date now = Date{} + 1000h;
  // Ages are rounded down to whole units: 119 minutes is still "an hour", 1439 minutes is 23
  // hours, and 1440 is "yesterday". Under a minute no age is given.
  struct Case {
    std::chrono::milliseconds age;
    const char* want;
  } cases[] = {
      {59900ms, "2 things need you"},
      {60s, "2 things need you, the oldest from 1 minute ago"},
      {59min, "2 things need you, the oldest from 59 minutes ago"},
      {119min, "2 things need you, the oldest from an hour ago"},
      {120min, "2 things need you, the oldest from 2 hours ago"},
      {1439min, "2 things need you, the oldest from 23 hours ago"},
      {1440min, "2 things need you, the oldest from yesterday"},
      {2880min, "2 things need you, the oldest from 2 days ago"},
      {-5min, "2 things need you"},
  };
  for (const auto& c : cases) {
    // The entry under test comes second, so the oldest has to be found by time and not by
    // position. For the age of -5 minutes, "b" lies in the future, "a" at one second is the
    // oldest, and no age is shown.
    std::vector<Headline::Waiting> waiting{{"a", now - 1s}, {"b", now - c.age}};
    EXPECT_EQ(Headline::line(waiting, 0, 2, std::nullopt, now), c.want) << c.age.count();
  }
}

namespace {

// Builds an entry that qualifies for a live line; needsYou keeps its default, and the tests change
// a copy to rule the line out.
Entry working(std::optional<Step> step, std::optional<Date> turnStarted) {
  Entry entry;
  entry.reported = AgentState::working;
  entry.step = std::move(step);
  entry.turnStarted = turnStarted;
  return entry;
}

}  // namespace

TEST(LiveStepWords, EnglishStepWords) {
  using D = Step::Doing;
  // A name wins over the count, so "a.txt" with 5 still names the file. Without a name, counts of
  // 0 and 1 both read "a file". Running ignores the count, and searching ignores the name.
  struct Case {
    Step step;
    const char* want;
  } cases[] = {
      {{D::edit, "main.c", 0}, "Editing main.c"},
      {{D::edit, {}, 1}, "Editing a file"},
      {{D::edit, {}, 3}, "Editing 3 files"},
      {{D::write, {}, 0}, "Writing a file"},
      {{D::write, "a.txt", 5}, "Writing a.txt"},
      {{D::read, {}, 2}, "Reading 2 files"},
      {{D::run, "npm test", 0}, "Running npm test"},
      {{D::run, {}, 4}, "Running a command"},
      {{D::search, "x", 0}, "Searching the code"},
      {{D::lookUp, {}, 0}, "Looking something up"},
      {{D::delegate, {}, 0}, "Handing work to a helper"},
      {{D::plan, {}, 0}, "Updating its plan"},
  };
  for (const auto& c : cases) EXPECT_EQ(LiveStep::english(c.step), c.want);
}

TEST(LiveStepWords, Clock) {
  auto english = LanguageBundle::english();
  // The fine clock drops fractions, turns negative times into 0s and, from an hour on, shows
  // padded minutes without seconds: 3900 is 1h 05m. The coarse one gives nothing under a minute
  // and never changes to hours.
  struct Case {
    double seconds;
    bool coarse;
    std::optional<std::string> want;
  } cases[] = {
      {59, true, {}},          {59, false, "59s"},      {42.9, false, "42s"},    {-3, false, "0s"},
      {303, false, "5m 3s"},   {3600, false, "1h 00m"}, {3900, false, "1h 05m"}, {3600, true, "60 min"},
      {7200, true, "120 min"}, {130, true, "2 min"},
  };
  for (const auto& c : cases) EXPECT_EQ(LiveStep::clock(c.seconds, c.coarse), c.want) << c.seconds;
}

TEST(LiveStepWords, Lines) {
  auto english = LanguageBundle::english();
  Date at = Date{} + 100h;
  Step editing{Step::Doing::edit, "main.c", 0};
  EXPECT_EQ(LiveStep::line(working(editing, at - 130s), at, false), "Editing main.c · 2m 10s");
  EXPECT_EQ(LiveStep::line(working(editing, std::nullopt), at, false), "Editing main.c");
  EXPECT_EQ(LiveStep::line(working(std::nullopt, std::nullopt), at, false), std::nullopt);
  // The coarse clock has nothing to say at 30 seconds, so the separator goes too.
  EXPECT_EQ(LiveStep::line(working(std::nullopt, at - 30s), at, true), "Working");
  EXPECT_EQ(LiveStep::line(working(std::nullopt, at - 30s), at, false), "Working · 30s");

  // Needing the user, or not being reported as working, suppresses the line even though the step
  // and start time are still set.
  Entry asking = working(editing, at - 130s);
  asking.needsYou = true;
  EXPECT_EQ(LiveStep::line(asking, at, false), std::nullopt);
  Entry idle = working(editing, at - 130s);
  idle.reported = AgentState::idle;
  EXPECT_EQ(LiveStep::line(idle, at, false), std::nullopt);
}

// The answer check against a scripted pane: the screens it shows read by
// read, and again after the keys.
#include "answer_check/answer_check.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "question/parse.h"
#include "support/question_support.h"

namespace {

using namespace std::chrono_literals;
using answer_check::Outcome;
using question_test::replaced;
using question_test::screen;

const std::string kAsked = screen("real/claude/bash_rm.txt");
const std::string kDown = screen("real/claude/bash_rm.down.txt");
const std::string kOther = replaced(kAsked, "Remove the build folder\n", "Remove the dist folder\n");
const std::string kMainPrompt = screen("real/claude/main_prompt.txt");

// Shows `before` read by read (the last one stays; the first is the
// caller's fresh read, none an unreadable screen), then, after the n-th
// sending, `after[n - 1]` the same way (an empty list: unreadable).
using Screens = std::vector<std::optional<std::string>>;
struct Pane {
  Screens before;
  std::vector<Screens> after;
  question::Agent agent = question::Agent::claude;  // whose parser reads the screens
  std::string asked = kAsked;                       // the question as the inbox has it
  clocks::Manual clock;
  std::vector<clocks::Steady> sent_at;
  std::size_t read_at = 0;

  int reads = 0;  // after the fresh one
  // The agent's program leaves the pane once this many reads followed
  // the keys; never when absent.
  std::optional<int> leaves_after;
  int reads_after = 0;
  // The screen the pane watcher read last, when it read one.
  std::optional<std::string> watcher;
  int gone_asks = 0;  // looks at whether the program left

  std::optional<std::string> read() {
    const auto& shown = sent_at.empty() ? before : after.at(sent_at.size() - 1);
    ++reads;
    if (!sent_at.empty()) ++reads_after;
    if (shown.empty()) return std::nullopt;
    return shown[std::min(read_at++, shown.size() - 1)];
  }
  answer_check::Checked check(const clocks::Steady seen) {
    const auto question = question::parse_with(agent, asked);
    EXPECT_TRUE(question);
    const auto screen = read();
    reads = 0;
    EXPECT_TRUE(screen) << "the fresh read comes before the check";
    return answer_check::type_once([&] { return read(); },
                                   [&](const question::Question&) {
                                     sent_at.push_back(clock.now());
                                     read_at = 0;
                                     return true;
                                   },
                                   *question, screen ? question::parse_with(agent, *screen) : std::nullopt, seen, clock,
                                   [&] {
                                     ++gone_asks;
                                     return leaves_after && reads_after >= *leaves_after;
                                   },
                                   [&]() -> std::optional<question::Question> {
                                     if (!watcher) return std::nullopt;
                                     return question::parse_with(agent, *watcher);
                                   });
  }
};

TEST(AnswerCheck, KeysGoOnceOntoTheScreenTheQuestionWasReadFrom) {
  struct Case {
    const char* name;
    Screens before;
    std::vector<Screens> after;
    Outcome outcome;
    int sent;
    bool drawn_now = false;  // else long on screen
  };
  const Case cases[] = {
      {"taken at once", {kAsked}, {{kAsked, kMainPrompt}}, Outcome::took, 1},
      {"changed between reading and typing", {kOther}, {}, Outcome::changed, 0},
      {"gone between reading and typing", {kMainPrompt}, {}, Outcome::changed, 0},
      {"changed while settling", {kAsked, kAsked, kOther}, {}, Outcome::changed, 0, true},
      {"unreadable while settling", {kAsked, std::nullopt}, {}, Outcome::unreadable, 0, true},
      // A slow agent takes the keys after the follow: they are never sent
      // again, or the second press would answer whatever comes next.
      {"still shown", {kAsked}, {{kAsked}}, Outcome::stayed, 1},
      {"cursor moved", {kAsked}, {{kAsked, kDown}}, Outcome::stayed, 1},
      {"unreadable after", {kAsked}, {{}}, Outcome::stayed, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pane pane{c.before, c.after};
    const auto checked = pane.check(c.drawn_now ? pane.clock.now() : pane.clock.now() - 1s);
    EXPECT_EQ(checked.outcome, c.outcome);
    EXPECT_EQ(checked.sent, c.sent);
    EXPECT_EQ(pane.sent_at.size(), static_cast<std::size_t>(c.sent));
  }
}

// Every look here shows the question, but the watcher read another dialog
// after the last of them: no key goes onto it. Its own reading of the same
// question, or of none, lets the keys go.
TEST(AnswerCheck, TheWatchersNewestReadingIsCheckedRightBeforeTheKeys) {
  struct Case {
    const char* name;
    std::string watcher;
    Outcome outcome;
    int sent;
  };
  const Case cases[] = {
      {"another dialog", kOther, Outcome::changed, 0},
      {"the same question, its cursor moved", kDown, Outcome::took, 1},
      {"no question", kMainPrompt, Outcome::took, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool drawn_now : {false, true}) {
      Pane pane{{kAsked}, {{kAsked, kMainPrompt}}};
      pane.watcher = c.watcher;
      const auto checked = pane.check(drawn_now ? pane.clock.now() : pane.clock.now() - 1s);
      EXPECT_EQ(checked.outcome, c.outcome);
      EXPECT_EQ(pane.sent_at.size(), static_cast<std::size_t>(c.sent));
      if (c.sent == 0) {
        ASSERT_TRUE(checked.reading);
        EXPECT_EQ(checked.reading->detail, "Remove the dist folder");
      }
    }
  }
}

// Claude Code's "No, exit" leaves its dialog drawn above the shell: once
// the program is gone the keys took, without following the screen to the
// end of its window.
TEST(AnswerCheck, AnAgentThatLeftItsLastScreenDrawnTookTheKeys) {
  Pane left{{kAsked}, {{kAsked}}};
  left.leaves_after = 20;
  const auto now = left.clock.now();
  const auto checked = left.check(now - 1s);
  EXPECT_EQ(checked.outcome, Outcome::took);
  EXPECT_FALSE(checked.reading);
  EXPECT_EQ(checked.sent, 1);
  EXPECT_LT(left.clock.now() - left.sent_at.at(0), 100ms) << "seen at the usual pace after it left";
  EXPECT_GE(left.reads_after, 20);
}

TEST(AnswerCheck, WhatTheScreenShowsInsteadIsGiven) {
  Pane changed{{kOther}, {}};
  auto checked = changed.check(changed.clock.now() - 1s);
  ASSERT_TRUE(checked.reading);
  EXPECT_EQ(checked.reading->detail, "Remove the dist folder");

  Pane gone{{kAsked}, {{kMainPrompt}}};
  checked = gone.check(gone.clock.now() - 1s);
  EXPECT_EQ(checked.outcome, Outcome::took);
  EXPECT_FALSE(checked.reading);
}

TEST(AnswerCheck, AFreshQuestionIsTypedIntoOnlyOnceItStoodItsSettleTime) {
  const auto settle = answer_check::settle_of(question::Agent::claude).time;
  Pane fresh{{kAsked}, {{kMainPrompt}}};
  const auto drawn = fresh.clock.now();
  ASSERT_EQ(fresh.check(drawn).outcome, Outcome::took);
  ASSERT_EQ(fresh.sent_at.size(), 1u);
  EXPECT_EQ(fresh.sent_at[0] - drawn, settle);

  // Claude Code's wait counts from when its prompt was first seen: redraws
  // of it meanwhile (the cursor moved back and forth) don't lengthen it.
  Pane redrawn{{kAsked, kAsked, kDown, kAsked}, {{kMainPrompt}}};
  const auto seen = redrawn.clock.now();
  ASSERT_EQ(redrawn.check(seen).outcome, Outcome::took);
  ASSERT_EQ(redrawn.sent_at.size(), 1u);
  EXPECT_EQ(redrawn.sent_at[0] - seen, settle);

  // Long on screen: typed at once onto the fresh read, with no other read
  // before the keys.
  Pane old{{kAsked}, {{kMainPrompt}}};
  const auto now = old.clock.now();
  ASSERT_EQ(old.check(now - settle).outcome, Outcome::took);
  EXPECT_EQ(old.sent_at[0], now);
  EXPECT_EQ(old.reads, 1) << "one read after the keys, none before them";
}

// OpenCode draws its dialog over several frames: its wait starts again at
// each redraw of the question (here the selection moving to the next
// choice and back), but not at changes elsewhere on the screen.
TEST(AnswerCheck, AnAgentThatDrawsItsDialogInFramesWaitsFromTheLastOne) {
  const auto agent = question::Agent::opencode;
  const auto settle = answer_check::settle_of(agent);
  ASSERT_TRUE(settle.from_last_redraw);
  const std::string asked = screen("real/opencode/bash_rm.ansi");
  const std::string moved =
      replaced(asked,
               "\x1b[48;2;245;167;66m \x1b[38;2;10;10;10mAllow once\x1b[38;2;255;255;255m \x1b[48;2;30;30;30m  "
               "\x1b[38;2;128;128;128mAllow always\x1b[38;2;255;255;255m ",
               "  \x1b[38;2;128;128;128mAllow once\x1b[38;2;255;255;255m \x1b[48;2;245;167;66m "
               "\x1b[38;2;10;10;10mAllow always\x1b[38;2;255;255;255m \x1b[48;2;30;30;30m");
  const auto first = question::parse_with(agent, asked);
  const auto second = question::parse_with(agent, moved);
  ASSERT_TRUE(first && second);
  ASSERT_NE(*first, *second) << "the selection moved";
  ASSERT_TRUE(question::Question::same_question(*first, *second));

  Pane redrawn{{asked, moved, asked}, {{kMainPrompt}}, agent, asked};
  const auto seen = redrawn.clock.now();
  ASSERT_EQ(redrawn.check(seen).outcome, Outcome::took);
  ASSERT_EQ(redrawn.sent_at.size(), 1u);
  EXPECT_EQ(redrawn.sent_at[0] - seen, 20ms + settle.time) << "last redrawn at 20 ms, then its settle";

  const std::string ticking = replaced(asked, "Fake Model", "Fake Model 12:01");
  Pane clock{{asked, ticking}, {{kMainPrompt}}, agent, asked};
  const auto shown = clock.clock.now();
  ASSERT_EQ(clock.check(shown).outcome, Outcome::took);
  EXPECT_EQ(clock.sent_at.at(0) - shown, settle.time);
}

// Each kind waits as long as its agent needs after drawing a question:
// the kinds that take keys at once get them at once.
TEST(AnswerCheck, EachKindOfAgentWaitsItsOwnSettleTime) {
  struct Case {
    question::Agent agent;
    std::string asked;
  };
  const Case cases[] = {
      {question::Agent::claude, kAsked},
      {question::Agent::codex, screen("real/codex/exec_rm.txt")},
      {question::Agent::opencode, screen("real/opencode/bash_rm.ansi")},
      {question::Agent::vibe, screen("vibe/permission_bash.ansi")},
      {question::Agent::grok, screen("grok/approval_command.txt")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.agent));
    Pane pane{{c.asked}, {{kMainPrompt}}, c.agent, c.asked};
    const auto drawn = pane.clock.now();
    ASSERT_EQ(pane.check(drawn).outcome, Outcome::took);
    ASSERT_EQ(pane.sent_at.size(), 1u);
    EXPECT_EQ(pane.sent_at[0] - drawn, answer_check::settle_of(c.agent).time);
  }
  EXPECT_EQ(answer_check::settle_of(question::Agent::vibe).time, clocks::Duration{});
  EXPECT_EQ(answer_check::settle_of(question::Agent::grok).time, clocks::Duration{});
}

// The keys' effect is looked for at once and every tenth of a millisecond
// at first, so a redraw a millisecond late is seen as soon as it shows,
// with no look at the pane's processes; a screen that never changes is
// read at the slower pace after that, the processes looked at with it.
TEST(AnswerCheck, TheScreenIsFollowedCloselyRightAfterTheKeys) {
  Pane late{{kAsked}, {{kAsked, kAsked, kAsked, kAsked, kAsked, kMainPrompt}}};
  const auto now = late.clock.now();
  ASSERT_EQ(late.check(now - 1s).outcome, Outcome::took);
  EXPECT_EQ(late.clock.now() - late.sent_at.at(0), 500us);
  EXPECT_EQ(late.gone_asks, 0);

  Pane stuck{{kAsked}, {{kAsked}}};
  ASSERT_EQ(stuck.check(now - 1s).outcome, Outcome::stayed);
  const auto sleeps = stuck.clock.sleeps();
  EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), clocks::Duration(10ms)), 195);
  EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), clocks::Duration(100us)), 500);
  EXPECT_EQ(stuck.gone_asks, 200);
  EXPECT_EQ(stuck.sent_at.size(), 1u);
}

}  // namespace

#include "vornkit/cloud/cloud_auto_words.h"

#include "language_bundle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>

namespace {

using namespace VornKit;
namespace Words = VornKit::CloudAutoWords;
using MarkState = VornShared::EntryMark::State;
using Gate = CloudAway::Gate;
using Kind = CloudAutoNotice::Kind;

constexpr std::int64_t nowSeconds = 1'700'000'000;
const VornShared::Date now = VornShared::Date{} + std::chrono::seconds(nowSeconds);

const std::string overText =
    "Di duver has used its 300 hours this month, so nothing moves by itself. \"I'm leaving\" still works.";

CloudAgentMark mark(MarkState state, std::optional<std::int64_t> freshAt = std::nullopt) {
  CloudAgentMark m;
  m.markId = "m1";
  m.target = "yours:3";
  m.folder = "/Users/ann/Code/shop";
  m.state = state;
  if (freshAt) m.changes = CloudAgentMark::Changes{2, freshAt, 4096, std::nullopt};
  return m;
}

class CloudAutoWordsTest : public ::testing::Test {
 protected:
  VornSharedTest::LanguageBundle english = VornSharedTest::LanguageBundle::english();
};

TEST_F(CloudAutoWordsTest, FixedTexts) {
  const std::pair<std::function<std::string()>, const char*> rows[] = {
      {Words::leavingNow, "Sending the latest changes to Di duver, then moving\u2026"},
      {Words::keepGoing, "Keep going on Di duver when this Mac is off"},
      {Words::leaveButton, "I'm leaving"},
      {Words::moveOne, "Move to Di duver"},
      {Words::movedState, "Moved to Di duver"},
      {Words::movedHere, "On Di duver now. Its copy here is stopped until you bring it back."},
      {Words::movingHere, "Moving to Di duver. Its copy here is stopped."},
      {Words::settingsTitle, "When this Mac is off"},
      {Words::settingsRule,
       "Marked agents that are working or waiting on you carry on on Di duver when this Mac sleeps, shuts down or is "
       "gone for 5 minutes. Each move runs at most 6 hours. While one waits on your answer, Di duver sleeps, and your "
       "answer wakes it."},
      {Words::noneMarked, "No agent is marked. Mark one on its page, or in its \u22ef menu."},
      {Words::over, overText.c_str()},
  };
  for (const auto& [text, english] : rows) EXPECT_EQ(text(), english);
  EXPECT_EQ(Words::over().size(), 98u);
  EXPECT_EQ(Words::marked("Claude Code \u00b7 shop"),
            "Claude Code \u00b7 shop keeps going on Di duver when this Mac is off. Its project goes there once.");
  EXPECT_EQ(Words::unmarked("Codex"), "Codex stays on this Mac when it's off.");
}

TEST_F(CloudAutoWordsTest, LeftAndLeavingByCount) {
  struct Case {
    std::int64_t count;
    std::optional<std::string> name;
    const char* left;
  };
  for (const auto& c : std::vector<Case>{
           {0, std::nullopt, "Nothing moved: no marked agent is working or waiting on you."},
           {0, "shop", "Nothing moved: no marked agent is working or waiting on you."},
           {1, std::nullopt, "Moving 1 agent to Di duver. Its copy here stopped."},
           {1, "shop", "Moving shop to Di duver. Its copy here stopped."},
           {2, "shop", "Moving 2 agents to Di duver. Their copies here stopped."},
           {12, std::nullopt, "Moving 12 agents to Di duver. Their copies here stopped."},
       })
    EXPECT_EQ(Words::left(c.count, c.name), c.left) << c.count;
  const std::pair<std::int64_t, const char*> leaving[] = {
      {1, "Moves 1 marked agent to Di duver now."},
      {0, "No marked agent is working or waiting on you."},
      {3, "Moves 3 marked agents to Di duver now."},
      {-1, "Moves -1 marked agents to Di duver now."},
  };
  for (auto [count, text] : leaving) EXPECT_EQ(Words::leaving(count), text) << count;
}

TEST_F(CloudAutoWordsTest, DetailByMarkAndGate) {
  auto failedWith = mark(MarkState::failed);
  failedWith.message = "The project is too big to send.";
  auto tooBig = mark(MarkState::ready, nowSeconds - 30);
  tooBig.changes->error = "too_big";
  auto project = mark(MarkState::ready, nowSeconds - 7200);
  project.project = "web";
  const std::string working = ". Its changes go up every 10 minutes while it works.";
  struct Case {
    const char* what;
    std::optional<CloudAgentMark> mark;
    Gate gate;
    std::string text;
  };
  for (const auto& c : std::vector<Case>{
           {"no mark", std::nullopt, Gate::ok,
            "If it's working or waiting on you when this Mac goes off, it carries on on Di duver."},
           {"no mark, over", std::nullopt, Gate::over,
            "If it's working or waiting on you when this Mac goes off, it carries on on Di duver."},
           {"over, sending", mark(MarkState::sending), Gate::over, overText},
           {"over, failed", failedWith, Gate::over, overText},
           {"over, moved", mark(MarkState::moved), Gate::over, overText},
           {"moving", mark(MarkState::moving), Gate::ok,
            "On Di duver now. Its copy here is stopped until you bring it back."},
           {"moved", mark(MarkState::moved), Gate::warn,
            "On Di duver now. Its copy here is stopped until you bring it back."},
           {"sending", mark(MarkState::sending), Gate::ok,
            "Sending shop to Di duver, once. After that only its changes go up, every 10 minutes while it works."},
           {"too big", tooBig, Gate::ok, "Its latest changes are over 1 GB: Di duver would start from older ones."},
           {"ready, never fresh", mark(MarkState::ready), Gate::ok,
            "shop is on Di duver. Its changes go up every 10 minutes while it works."},
           {"ready, 30 s", mark(MarkState::ready, nowSeconds - 30), Gate::ok,
            "shop is on Di duver, up to date just now" + working},
           {"ready, 2 h, warn", project, Gate::warn, "web is on Di duver, up to date 2 hr. ago" + working},
           {"failed with a message", failedWith, Gate::ok,
            "shop didn't reach Di duver: The project is too big to send."},
           {"failed", mark(MarkState::failed), Gate::warn,
            "shop didn't reach Di duver. Turn this on again to try again."},
       })
    EXPECT_EQ(Words::detail(c.mark, c.gate, now), c.text) << c.what;
}

TEST_F(CloudAutoWordsTest, Notices) {
  auto notice = [](Kind kind, std::optional<std::string> name, std::optional<std::string> message = std::nullopt) {
    return CloudAutoNotice{"n1", kind, "m1", std::move(name), nowSeconds, std::nullopt, std::move(message)};
  };
  struct Case {
    CloudAutoNotice notice;
    std::string text;
  };
  for (const auto& c : std::vector<Case>{
           {notice(Kind::moved, "shop"), "shop moved to Di duver."},
           {notice(Kind::notMoved, "shop"), "shop stayed on this Mac: it couldn't start on Di duver."},
           {notice(Kind::capped, "shop"), "shop stopped after 6 hours on Di duver."},
           {notice(Kind::broughtBack, "shop"), "shop is back on this Mac."},
           {notice(Kind::overHours, "shop"), overText},
           {notice(Kind::moved, std::nullopt), "An agent moved to Di duver."},
           {notice(Kind::capped, std::nullopt, ""), "An agent stopped after 6 hours on Di duver."},
           {notice(Kind::moved, "shop", "Di duver was asleep, so shop waited."),
            "Di duver was asleep, so shop waited."},
       })
    EXPECT_EQ(Words::notice(c.notice), c.text) << c.text;
}

TEST_F(CloudAutoWordsTest, HoursLeftAreWholeHours) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double used, limit;
    const char* text;
  };
  for (const auto& c : std::vector<Case>{
           {12.5, 300, "287 of 300 hours left this month"},
           {0, 300, "300 of 300 hours left this month"},
           {299.5, 300, "0 of 300 hours left this month"},
           {301, 300, "0 of 300 hours left this month"},
           {0.5, 299.9, "299 of 299 hours left this month"},
           {nan, 300, "0 of 300 hours left this month"},
           {-inf, inf, "9223372036854775807 of 9223372036854775807 hours left this month"},
       })
    EXPECT_EQ(Words::hoursLeft(CloudHours{c.used, c.limit, false, std::nullopt}), c.text) << c.used << " " << c.limit;
}

TEST_F(CloudAutoWordsTest, RowsByState) {
  auto target = mark(MarkState::ready);
  target.folder.reset();
  struct Case {
    CloudAgentMark mark;
    const char* text;
  };
  for (const auto& c : std::vector<Case>{
           {mark(MarkState::sending), "shop \u00b7 going to Di duver\u2026"},
           {mark(MarkState::ready), "shop"},
           {target, "yours:3"},
           {mark(MarkState::ready, nowSeconds - 600), "shop \u00b7 up to date 10 min. ago"},
           {mark(MarkState::failed), "shop \u00b7 didn't reach Di duver"},
           {mark(MarkState::moving), "shop \u00b7 moving to Di duver\u2026"},
           {mark(MarkState::moved), "shop \u00b7 Moved to Di duver"},
       })
    EXPECT_EQ(Words::row(c.mark, now), c.text) << c.text;
}

TEST_F(CloudAutoWordsTest, AgoTakesTheLargestUnit) {
  constexpr std::int64_t day = 86400;
  const std::pair<std::int64_t, const char*> rows[] = {
      {0, "just now"},         {59, "just now"},         {-3600, "just now"},
      {60, "1 min. ago"},      {3599, "59 min. ago"},    {3 * 3600 + 59, "3 hr. ago"},
      {day, "1 day ago"},      {6 * day, "6 days ago"},  {21 * day, "3 wk. ago"},
      {65 * day, "2 mo. ago"}, {800 * day, "2 yr. ago"},
  };
  for (auto [age, text] : rows) EXPECT_EQ(Words::ago(nowSeconds - age, now), text) << age;
  EXPECT_EQ(Words::ago(std::numeric_limits<std::int64_t>::min(), now), "292,471,208,677 yr. ago")
      << "a span past 64 bits saturates";
  EXPECT_EQ(Words::ago(std::numeric_limits<std::int64_t>::max(), now), "just now");
}

TEST(CloudAutoWordsFrenchTest, TextsAreLookedUpAndDatesFollowTheLanguage) {
  auto french = VornSharedTest::LanguageBundle::french({
      {"%@ moved to Di duver.", "%@ est parti sur Di duver."},
      {"An agent", "Un agent"},
      {"%lld of %lld hours left this month", "Il reste %lld heures sur %lld ce mois-ci"},
      {"Moving %lld agents to Di duver. Their copies here stopped.",
       "%lld agents partent sur Di duver. Leurs copies ici sont arrêtées."},
      {"%@ \u00b7 up to date %@", "%@ \u00b7 à jour %@"},
      {"Moved to Di duver", "Parti sur Di duver"},
      {"just now", "à l’instant"},
  });
  EXPECT_EQ(Words::notice(CloudAutoNotice{"n", Kind::moved, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                          std::nullopt}),
            "Un agent est parti sur Di duver.");
  EXPECT_EQ(Words::hoursLeft(CloudHours{12.5, 300, false, std::nullopt}), "Il reste 287 heures sur 300 ce mois-ci");
  EXPECT_EQ(Words::left(4, "shop"), "4 agents partent sur Di duver. Leurs copies ici sont arrêtées.");
  EXPECT_EQ(Words::row(mark(MarkState::ready, nowSeconds - 300), now), "shop \u00b7 à jour il y a 5\u00a0min");
  EXPECT_EQ(Words::row(mark(MarkState::moved), now), "shop \u00b7 Parti sur Di duver");
  EXPECT_EQ(Words::ago(nowSeconds, now), "à l’instant");
  EXPECT_EQ(Words::leaveButton(), "I'm leaving") << "a text without a translation stays English";
}

}  // namespace

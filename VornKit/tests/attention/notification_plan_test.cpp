/*
 * Runs `NotificationPlan` pass by pass and checks which notices it posts, repeats or removes. Each
 * pass hands over the whole current list of entries, and the plan compares it with what it
 * remembers posting, so the passes within a test build on one another and their order matters.
 * Time moves when a test changes `now`. The last test calls the static `notice` directly, to check
 * the wording and the offered choices without any remembered state.
 */
#include "vornkit/attention/notification_plan.h"

#include "model_world.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

using VornKit::Notice;
using VornKit::NoticeStep;
using VornKit::NotificationPlan;
using VornShared::Date;
using VornShared::Entry;

class NotificationPlanTest : public ::testing::Test {
 protected:
  // An entry that has waited this long on question `q`.
  static Entry waiting(const std::string& pane, std::uint64_t waitedMs, const std::string& q = "q1") {
    Json e = asking(pane, q);
    e["waited_ms"] = waitedMs;
    return decoded(e);
  }
  // The threshold is in seconds while entries wait in milliseconds: 30 is met at 30000. An empty
  // threshold means no notices at all, which is different from 0.
  std::vector<NoticeStep> pass(const std::vector<Entry>& entries, std::optional<std::uint64_t> threshold = 30,
                               bool holding = false) {
    return plan.steps(entries, threshold, now, holding);
  }
  // Flattens steps to short texts in their original order, so a test can compare kind, agent and
  // sequence at once. A step that is neither a notice nor a removal would make `std::get` throw.
  static std::vector<std::string> kinds(const std::vector<NoticeStep>& steps) {
    std::vector<std::string> out;
    for (const auto& step : steps) {
      if (const auto* notice = std::get_if<Notice>(&step.step))
        out.push_back((notice->reminder ? "remind " : "post ") + notice->agent);
      else
        out.push_back("remove " + std::get<NoticeStep::Remove>(step.step).agent);
    }
    return out;
  }

  // Keeps its memory across the passes of one test; each test gets a new one from the fixture.
  NotificationPlan plan;
  Date now = *VornShared::dateFromText("2026-12-17T10:00:00Z");
};

TEST_F(NotificationPlanTest, PostedOnceDueThenRemindedOnceAfterFiveMinutes) {
  EXPECT_TRUE(pass({waiting("a", 29999)}).empty()) << "a millisecond short of the threshold";
  auto first = pass({waiting("a", 30000)});
  ASSERT_EQ(kinds(first), std::vector<std::string>{"post yours:a"});
  EXPECT_EQ(std::get<Notice>(first[0].step), (Notice{.agent = "yours:a",
                                                     .target = "a",
                                                     .question = "q1",
                                                     .title = "a needs you",
                                                     .body = "Waiting for an answer",
                                                     .choices = {{1, "1. Yes", false}, {2, "2. No", false}}}));
  EXPECT_TRUE(pass({waiting("a", 60000)}).empty());
  // The reminder is timed from the posting by `now`; `waitedMs` stays at 60000 throughout. At 299
  // seconds nothing comes, at 300 the reminder does.
  now += std::chrono::seconds(299);
  EXPECT_TRUE(pass({waiting("a", 60000)}).empty());
  now += std::chrono::seconds(1);
  auto again = pass({waiting("a", 60000)});
  ASSERT_EQ(kinds(again), std::vector<std::string>{"remind yours:a"});
  EXPECT_EQ(std::get<Notice>(again[0].step).title, "a is still waiting");
  now += std::chrono::hours(1);
  EXPECT_TRUE(pass({waiting("a", 60000)}).empty()) << "one reminder per question";
}

TEST_F(NotificationPlanTest, ChangedAnsweredAndGoneQuestionsLoseTheirNotice) {
  pass({waiting("a", 60000), waiting("b", 60000), waiting("c", 60000)});
  Entry answered = waiting("b", 60000);
  answered.needsYou = false;
  // Three fates in one pass: a has a new question that is due, b no longer needs an answer, and c
  // is missing from the list. The new notice for a replaces the old one with no removal step.
  auto steps = pass({waiting("a", 60000, "q2"), answered});
  EXPECT_EQ(kinds(steps), (std::vector<std::string>{"post yours:a", "remove yours:b", "remove yours:c"}))
      << "a due question that changed is posted again; removals come last";
  EXPECT_EQ(plan.posted().at("yours:a").question, "q2");

  // Waiting 1000 ms is below the 30 second threshold, so the old notice goes now and q3 has to
  // wait for its own.
  auto fresh = pass({waiting("a", 1000, "q3")});
  EXPECT_EQ(kinds(fresh), std::vector<std::string>{"remove yours:a"}) << "changed, and not due yet";
}

TEST_F(NotificationPlanTest, NoThresholdRemovesEverything) {
  pass({waiting("a", 60000), waiting("b", 60000), waiting("c", 60000)});
  EXPECT_EQ(pass({waiting("a", 60000), waiting("b", 60000), waiting("c", 60000)}, std::nullopt).size(), 3u);
  EXPECT_TRUE(plan.posted().empty());
  // Turning this threshold into milliseconds would overflow 64 bits and could wrap to a small
  // number, making the entry due at once. The longest possible wait shows that it isn't.
  EXPECT_TRUE(pass({waiting("a", UINT64_MAX)}, UINT64_MAX / 10).empty()) << "a threshold beyond milliseconds: never";
}

TEST_F(NotificationPlanTest, HoldingPostsNothingNewAndRemindsNothing) {
  pass({waiting("a", 60000), waiting("b", 60000)});
  now += std::chrono::minutes(10);
  // Ten minutes on, a is due for a reminder and c for a first notice, but both are held back. What
  // was held isn't lost: the next pass without holding gives them.
  auto held = pass({waiting("a", 60000), waiting("b", 60000, "q2"), waiting("c", 60000)}, 30, true);
  EXPECT_EQ(kinds(held), std::vector<std::string>{"remove yours:b"}) << "only the changed question loses its notice";
  auto open = pass({waiting("a", 60000), waiting("b", 60000, "q2"), waiting("c", 60000)});
  EXPECT_EQ(kinds(open), (std::vector<std::string>{"remind yours:a", "post yours:b", "post yours:c"}));
}

TEST_F(NotificationPlanTest, WhatTheNoticeOffers) {
  Json bare = entry("%7", "blocked");
  bare["needs_you"] = true;
  bare["title"] = "Fixer";
  // Same title as `bare`, but with a real name for a target, and then the name wins over the
  // title.
  Json named = bare;
  named["target"] = "opencode-demo";
  Json unsure = asking("unsure");
  unsure["question"]["confidence"] = "unsure";
  Json form = asking("form");
  // A form with topics can't be answered by one button, so its notice offers no choices.
  form["question"]["ask"] = {
      {"topics", Json::array({{{"label", "A"}, {"answered", false}}})}, {"at", 0}, {"several_answers", true}};
  // One choice of each kind: the ordinary one keeps its number and label, the typed one becomes
  // "Reply" with the flag set, and the chat one is left out.
  Json mixed =
      asking("mixed", "q1", Json::array({option(1, "Yes"), option(2, "Tell it", "typed"), option(3, "Chat", "chat")}));
  mixed["question"]["prompt"] = "Run tests?";

  Notice plain = NotificationPlan::notice(decoded(bare), false);
  EXPECT_EQ(plain.title, "Fixer needs you") << "a pane without a name, by its title";
  EXPECT_EQ(NotificationPlan::notice(decoded(named), false).title, "opencode-demo needs you")
      << "by the name its row shows";
  EXPECT_EQ(plain.body, "Open the terminal to answer");
  EXPECT_EQ(plain.question, "");
  EXPECT_TRUE(plain.choices.empty());
  EXPECT_EQ(NotificationPlan::notice(decoded(unsure), false).body, "Open the terminal to answer");
  EXPECT_TRUE(NotificationPlan::notice(decoded(unsure), false).choices.empty());
  EXPECT_TRUE(NotificationPlan::notice(decoded(form), false).choices.empty());
  Notice offered = NotificationPlan::notice(decoded(mixed), false);
  EXPECT_EQ(offered.body, "Run tests?");
  EXPECT_EQ(offered.choices, (std::vector<Notice::Choice>{{1, "1. Yes", false}, {2, "Reply", true}}));
}

}  // namespace
}  // namespace VornKitTest

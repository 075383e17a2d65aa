/*
 * Turns the result of a check for running agents into one of three plans for quitting, and checks
 * the wording that goes with the question. A separate test covers when one build gives way to
 * another. The functions are called with plain values, so the tests share no state and need no
 * order.
 */
#include "vornkit/settings/quitting.h"

#include <gtest/gtest.h>

namespace {

using VornKit::QuitPlan;
using VornShared::OnQuit;
using VornShared::QuitCheck;

TEST(Quitting, Plans) {
  struct Case {
    std::optional<QuitCheck> check;
    QuitPlan plan;
  };
  // With no check, or a count of zero or less, the plan is to quit whatever the stored choice
  // says. The choice matters from one agent up, and the question changes from "it" to "them"
  // between one and three.
  const Case cases[] = {
      {std::nullopt, {QuitPlan::quit{}}},
      {QuitCheck{0, OnQuit::stop}, {QuitPlan::quit{}}},
      {QuitCheck{-1, OnQuit::ask}, {QuitPlan::quit{}}},
      {QuitCheck{2, OnQuit::keep}, {QuitPlan::quit{}}},
      {QuitCheck{2, OnQuit::stop}, {QuitPlan::stopAgents{}}},
      {QuitCheck{1, OnQuit::ask}, {QuitPlan::ask{"1 agent is still running. Keep it running?"}}},
      {QuitCheck{3, OnQuit::ask}, {QuitPlan::ask{"3 agents are still running. Keep them running?"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(VornKit::Quitting::plan(c.check), c.plan);
}

TEST(Quitting, Texts) {
  namespace Q = VornKit::Quitting;
  const std::string base = "They keep working while Vorn is closed, and Vorn picks them up when you open it again.";
  EXPECT_EQ(Q::explanation(), base);
  EXPECT_EQ(Q::explanation(0), base);
  EXPECT_EQ(Q::explanation(1), "1 answer will be sent now. " + base);
  EXPECT_EQ(Q::explanation(4), "4 answers will be sent now. " + base);
  EXPECT_EQ(Q::keep(), "Keep running");
  EXPECT_EQ(Q::stop(), "Stop them");
  EXPECT_EQ(Q::dontAsk(), "Don't ask again");
}

TEST(StepAside, OnlyUnnamedBuildsGiveWayToTheDevelopmentBuild) {
  using VornKit::StepAside::devBundleID;
  using VornKit::StepAside::shouldStepAside;
  std::string dev(devBundleID);
  EXPECT_TRUE(dev.ends_with(".dev"));
  EXPECT_TRUE(shouldStepAside(std::nullopt, {std::nullopt, "com.apple.finder", dev}));
  EXPECT_FALSE(shouldStepAside("work", {dev}));
  EXPECT_FALSE(shouldStepAside(std::nullopt, {}));
  // The match is on the whole identifier: one character too many or one too few doesn't count.
  EXPECT_FALSE(shouldStepAside(std::nullopt, {std::nullopt, dev + "x", dev.substr(1)}));
}

}  // namespace

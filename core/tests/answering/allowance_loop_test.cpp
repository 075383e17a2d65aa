// The allowance loop's pass: a covered question is pressed once, after a
// fresh read, and one whose answer failed or did not take effect is left
// to the person.
#include <gtest/gtest.h>

#include "question/parse.h"
#include "support/question_support.h"
#include "support/service_answer_fixture.h"

namespace {

const std::string kAsking = question_test::screen("claude/numbered_bash.txt");
const std::string kBarePrompt = "❯ \n";

// "ada" asked the same question before, and the person allowed it for the
// session; now it asks again.
struct Allowed : service_test::Served {
  Allowed() {
    shows("ada", kAsking);
    inbox->with([&](inbox::Inbox& in) {
      EXPECT_TRUE(in.allow("ada", in.find("ada")->question->id));
      in.upsert(panex::Origin::Yours, inbox_fixture::agent("%1", "ada", panex::AgentState::Working), std::nullopt);
    });
    shows("ada", kAsking);
    inbox->with([&](inbox::Inbox& in) { in.note_rated(in.find("ada")->question->id); });
  }
  std::uint32_t used() { return entry("ada").allowances.at(0).used; }
};

TEST(ServiceAllowanceLoop, ACoveredQuestionIsPressedOnce) {
  Allowed a;
  a.screens({kAsking, kBarePrompt});
  ASSERT_FALSE(a.entry("ada").needs_you());
  answering::answer_allowed(a.service);
  answering::answer_allowed(a.service);
  EXPECT_EQ(a.keys().size(), 1u);
  EXPECT_EQ(a.used(), 1u);
  ASSERT_TRUE(a.entry("ada").allowed);
  EXPECT_FALSE(a.entry("ada").question);  // the screen was read again after the answer
}

TEST(ServiceAllowanceLoop, WhatTheLoopLeavesToThePerson) {
  const std::string other = question_test::replaced(kAsking, "npm test", "npm publish");
  struct Case {
    const char* what;
    std::vector<std::string> screens;
    size_t presses;
    std::uint32_t used;
  } cases[] = {
      // A question that stays after the keys (a slow agent) gets no more.
      {"pressed, but the question stays", {kAsking}, 1, 1},
      {"another command on screen now", {other}, 0, 0},
      {"gone from the screen before the press", {kBarePrompt}, 0, 0},
  };
  for (const auto& c : cases) {
    Allowed a;
    a.screens(c.screens);
    answering::answer_allowed(a.service);
    answering::answer_allowed(a.service);
    EXPECT_EQ(a.keys().size(), c.presses) << c.what;
    EXPECT_EQ(a.used(), c.used) << c.what;
    const auto& entry = a.entry("ada");
    if (entry.question) {
      EXPECT_TRUE(entry.needs_you()) << c.what;
    }
  }
}

// A model rated the question risky since the loop found it due: the fresh
// rating is raised by the stored one, and a risky request is not pressed.
TEST(ServiceAllowanceLoop, ARatingRaisedSinceTheQuestionWasDueIsNotPressed) {
  Allowed a;
  a.screens({kAsking, kBarePrompt});
  const auto due = a.inbox->with([](inbox::Inbox& in) { return in.due_allowed(); });
  ASSERT_EQ(due.size(), 1u);
  a.inbox->with([&](inbox::Inbox& in) {
    in.set_risk(due[0].question, inbox_fixture::rated(risk::RiskLevel::risky, risk::RiskSource::model));
  });
  auto answered = answering::answer_checked(a.service, due[0].target, due[0].question, due[0].key, due[0].same);
  ASSERT_FALSE(answered);
  EXPECT_EQ(answered.error().code, "question_changed");
  EXPECT_EQ(answered.error().message, "ada's request changed before Vorn answered it. Nothing was sent.");
  EXPECT_TRUE(a.keys().empty());
  EXPECT_FALSE(a.entry("ada").claim == due[0].question);  // given back: nothing was typed
}

}  // namespace

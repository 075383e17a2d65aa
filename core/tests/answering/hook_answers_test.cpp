// Answers that go back through Claude Code's permission hook: which
// answers it takes, the decision it hands over, and a claim given back when
// nobody waits for the decision any more.
#include <gtest/gtest.h>

#include "claude_hook/claude_hook.h"
#include "question/parse.h"
#include "support/question_support.h"
#include "answering/screen.h"
#include "support/service_answer_fixture.h"

namespace {

using service::Source;

const std::string kPane = "elsewhere-41-a1b2c3";

// An outside Claude Code agent "ext" whose permission question waits in
// the hook: 1 "Yes", 2 a lasting yes, 3 a "No" that declines.
struct Hooked : service_test::Served {
  Hooked() {
    shows("ext", question_test::screen("claude/numbered_bash.txt"), "claude", panex::Origin::Elsewhere, kPane);
    held = claude_hook::wait::hold(kPane, *entry("ext").question);
  }
  ~Hooked() { claude_hook::wait::drop(kPane, held.serial); }

  std::optional<service::Outcome> answer(std::uint8_t key, Source source = Source::mac) {
    return service::answer_by_hook(service, "ext", question_id("ext"), key, source);
  }
  std::string label(std::uint8_t key) { return answering::choice_with(*entry("ext").question, key)->label; }
  bool decided() { return held.decision.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

  claude_hook::wait::Held held;
};

std::string code_of(const std::optional<service::Outcome>& outcome) {
  if (!outcome) return "not handled";
  return *outcome ? "ok" : outcome->error().code;
}

TEST(ServiceHookAnswers, TheChoiceGoesBackAsTheHooksDecision) {
  struct Case {
    std::uint8_t key;
    bool deny;
  } cases[] = {{1, false}, {3, true}};
  for (const auto& c : cases) {
    Hooked h;
    const std::string label = h.label(c.key);
    auto answered = h.answer(c.key);
    ASSERT_EQ(code_of(answered), "ok") << int(c.key);
    EXPECT_EQ(**answered, (nlohmann::json{{"sent", c.key}, {"label", label}}));
    ASSERT_TRUE(h.decided());
    EXPECT_EQ(h.held.decision.get(), c.deny);
    EXPECT_FALSE(h.entry("ext").question);
    EXPECT_FALSE(claude_hook::wait::question(kPane));
    EXPECT_TRUE(h.fake.calls().empty());  // no key went to any pane
  }
}

TEST(ServiceHookAnswers, InboxAnswerTriesTheHookFirst) {
  Hooked h;
  auto answered =
      h.service.dispatch("inbox.answer", {{"target", "ext"}, {"question", h.question_id("ext")}, {"key", 3}});
  ASSERT_TRUE(answered) << answered.error().message;
  EXPECT_EQ((*answered)["sent"], 3);
  EXPECT_EQ(h.held.decision.get(), true);
}

TEST(ServiceHookAnswers, RefusalsLeaveTheRequestWaiting) {
  Hooked h;
  const std::string id = h.question_id("ext");
  struct Case {
    std::optional<std::string> question;
    std::uint8_t key;
    Source source;
    const char* code;
  } cases[] = {
      {std::nullopt, 1, Source::mac, "bad_params"},  {"", 1, Source::mac, "bad_params"},
      {"another-question", 1, Source::mac, "stale"}, {id, 9, Source::mac, "no_such_option"},
      {id, 2, Source::phone, "not_from_phone"},  // a lasting choice
  };
  for (const auto& c : cases)
    EXPECT_EQ(code_of(service::answer_by_hook(h.service, "ext", c.question, c.key, c.source)), c.code) << c.code;
  EXPECT_FALSE(h.decided());
  EXPECT_TRUE(claude_hook::wait::question(kPane));

  ASSERT_EQ(code_of(h.answer(1)), "ok");
  EXPECT_EQ(code_of(service::answer_by_hook(h.service, "ext", id, 1, Source::mac)),
            "not handled");  // nothing waits now
}

TEST(ServiceHookAnswers, OnlyAnOutsideAgentsHeldQuestionIsTheHooks) {
  service_test::Served s;
  s.shows("ada", question_test::screen("claude/numbered_bash.txt"));
  s.shows("ext", question_test::screen("claude/numbered_bash.txt"), "claude", panex::Origin::Elsewhere, kPane);
  EXPECT_EQ(code_of(service::answer_by_hook(s.service, "ext", s.question_id("ext"), 1, Source::mac)), "not handled");
  EXPECT_EQ(code_of(service::answer_by_hook(s.service, "nobody", "q", 1, Source::mac)), "not handled");
  auto held = claude_hook::wait::hold("%1", *s.entry("ada").question);  // even under its pane id
  EXPECT_EQ(code_of(service::answer_by_hook(s.service, "ada", s.question_id("ada"), 1, Source::mac)), "not handled");
  claude_hook::wait::drop("%1", held.serial);
}

TEST(ServiceHookAnswers, ADecisionNobodyTakesGivesTheClaimBack) {
  Hooked h;
  const std::string id = h.question_id("ext");
  h.held = {};  // the hook client stopped listening

  EXPECT_EQ(code_of(h.answer(1)), "stale");
  EXPECT_NE(h.entry("ext").claim, id);
  EXPECT_EQ(h.entry("ext").question->id, id);

  // A request for the same question comes again: it can still be answered.
  h.held = claude_hook::wait::hold(kPane, *h.entry("ext").question);
  EXPECT_EQ(code_of(h.answer(1)), "ok");
  EXPECT_EQ(h.held.decision.get(), false);
}

}  // namespace

/*
 * Drives the inbox model with forms that take several answers and compares the recorded service
 * requests, announcements and stored state with what each action should cause. The builders make
 * one listed entry as JSON; a test lists it, acts on the model, then drains the main queue or
 * waits before it looks at the results. Submitted pages are remembered per pane under their topic
 * number, and the closing review page is compared with that record. A test that seeds the record
 * or a refusal by hand must therefore do so before the list or poll that sets off the comparison.
 */
#include "model_world.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

// A form of `topics` topics standing at `at`, with these choices.
Json form(const std::string& pane, int at, int topics, Json choices, Json review = Json::array(), bool several = true) {
  Json topicList = Json::array();
  // Topics before `at` count as answered: with `at` 1 and two topics, T0 is answered and T1 isn't.
  // With `at` equal to `topics` all are, which is how a review page is built.
  for (int i = 0; i < topics; ++i) topicList.push_back({{"label", "T" + std::to_string(i)}, {"answered", i < at}});
  // The position goes into the question id, so the requests checked below show which page they
  // were for: form0, form1, form2.
  Json e = asking(pane, "form" + std::to_string(at), std::move(choices));
  e["question"]["ask"] = {{"topics", topicList}, {"at", at}, {"several_answers", several}, {"review", review}};
  return e;
}

Json tick(int key, const std::string& label, bool ticked) {
  Json o = option(key, label);
  o["ticked"] = ticked;
  return o;
}

class SeveralAnswersTest : public ::testing::Test, public ModelWorld {
 protected:
  // Dereferences without a check, so the pane must already be listed.
  VornShared::Entry shown(const std::string& pane) { return *shownEntry(pane); }
};

TEST_F(SeveralAnswersTest, ATickGoesAtOnceAndItsNewStateIsAnnounced) {
  auto options = [](bool ticked) { return Json::array({tick(1, "Docs", false), tick(2, "Tests", ticked)}); };
  for (bool ticked : {true, false}) {
    // A world of its own for each pass keeps the first pass's calls and announcements out of the
    // second's exact comparisons.
    ModelWorld world;
    world.list(Json::array({form("a", 0, 1, options(!ticked))}));
    // The reply to the next list carries the opposite state to the one listed first. For `ticked`
    // true, Tests is listed unticked and comes back ticked, so "checked" is the state after the
    // press.
    world.service.answer("inbox.list", inboxOf(Json::array({form("a", 0, 1, options(ticked))})));
    // Goes through answer(), yet inbox.toggle is what gets called: the kind of the option picks
    // the request.
    world.model->inboxModel().answer(*world.shownEntry("a"), 2, std::nullopt, std::nullopt);
    world.main.drain();
    EXPECT_EQ(world.service.calls("inbox.toggle"),
              (std::vector<Json>{{{"target", "a"}, {"key", 2}, {"question", "form0"}}}));
    EXPECT_EQ(world.announced.back(), ticked ? "2, Tests, checked" : "2, Tests, not checked");
    EXPECT_TRUE(world.model->inboxModel().held.get().empty());
  }
}

TEST_F(SeveralAnswersTest, OptionsOfTheWrongKindAreIgnored) {
  // The kinds are crossed on purpose: toggle() is given the typed option 2 and typeTopic() the
  // tick option 1.
  list(Json::array({form("a", 0, 1, Json::array({tick(1, "Docs", false), option(2, "Other", "typed")}))}));
  model->inboxModel().toggle(shown("a"), 2);
  model->inboxModel().typeTopic(shown("a"), 1, "words");
  main.drain();
  EXPECT_TRUE(service.calls("inbox.toggle").empty());
  EXPECT_TRUE(service.calls("inbox.answer").empty());
}

TEST_F(SeveralAnswersTest, AFailedTickLeavesARefusal) {
  list(Json::array({form("a", 0, 1, Json::array({tick(1, "Docs", false)}))}));
  service.refuse("inbox.toggle", "tick_not_shown", "Vorn pressed the option but couldn't see its tick change.");
  model->inboxModel().toggle(shown("a"), 1);
  main.drain();
  EXPECT_EQ(model->inboxModel().refusals.get().at("yours:a").message,
            "Vorn pressed the option but couldn't see its tick change.");
  EXPECT_EQ(announced.back(), "a: Vorn pressed the option but couldn't see its tick change.");
}

TEST_F(SeveralAnswersTest, ATypedTopicGoesAtOnce) {
  int typed = 0;
  model->inboxModel().typedAnswerSent.set([&] { ++typed; });
  // The announcement below carries the words typed, "by hand", in place of this option's label.
  list(Json::array({form("a", 0, 2, Json::array({option(1, "Docs"), option(4, "Type something", "typed")}))}));
  model->inboxModel().answer(shown("a"), 4, "by hand", std::nullopt);
  main.drain();
  EXPECT_EQ(service.calls("inbox.answer"),
            (std::vector<Json>{{{"target", "a"}, {"key", 4}, {"text", "by hand"}, {"question", "form0"}}}));
  EXPECT_EQ(announced.back(), "4, by hand, checked");
  EXPECT_EQ(typed, 1);
}

TEST_F(SeveralAnswersTest, SubmittingIsHeldAndRecordsTheTickedLabels) {
  list(Json::array({form("a", 0, 2, Json::array({tick(1, "Docs", false), tick(2, "Tests", false)}))}));
  model->inboxModel().submit(shown("a"), std::nullopt);
  // A submit waits in `held` so it can be undone. The size is asserted first because the next line
  // indexes the list.
  ASSERT_EQ(model->inboxModel().held.get().size(), 1u);
  EXPECT_EQ(model->inboxModel().held.get()[0].label, "nothing ticked");
  EXPECT_EQ(model->inboxModel().undoBar(), "Submitting nothing ticked to a · Esc to undo");
  wait(5);
  EXPECT_EQ(service.calls("inbox.submit"), (std::vector<Json>{{{"target", "a"}, {"question", "form0"}}}));
  // An empty submit is still recorded, as an empty string under topic 0, so the topic counts as
  // answered from here.
  EXPECT_EQ(model->inboxModel().sentAnswers.get().at("yours:a"), (std::map<std::int64_t, std::string>{{0, ""}}));

  // The second page adds to the pane's record instead of replacing it: topic 0 keeps "" and topic
  // 1 gets both labels, joined in option order.
  list(Json::array({form("a", 1, 2, Json::array({tick(1, "Docs", true), tick(2, "Tests", true)}))}));
  model->inboxModel().submit(shown("a"), "submit");
  wait(5);
  EXPECT_EQ(service.calls("inbox.submit").back(), (Json{{"target", "a"}, {"question", "form1"}, {"source", "voice"}}));
  EXPECT_EQ(model->inboxModel().sentAnswers.get().at("yours:a"),
            (std::map<std::int64_t, std::string>{{0, ""}, {1, "Docs, Tests"}}));
}

// A review page of a two-topic form whose first option is `first`.
Json review(const std::string& pane, Json lines, const std::string& first = "Submit answers") {
  return form(pane, 2, 2, Json::array({option(1, first), option(2, "Cancel")}), std::move(lines));
}

TEST_F(SeveralAnswersTest, AReviewPageMatchingWhatWasSentIsSubmittedOnce) {
  // Seeded before the list, because listing the review page is already enough to set off the
  // press.
  model->inboxModel().sentAnswers.set({{"yours:a", {{0, "Docs, Tests"}, {1, "Yes"}}}});
  // "Tests, Docs" fits the recorded "Docs, Tests": the order of the parts within a line doesn't
  // matter.
  list(Json::array({review("a", Json::array({"Tests, Docs", "Yes"}))}));
  EXPECT_EQ(service.calls("inbox.answer"), (std::vector<Json>{{{"target", "a"}, {"key", 1}, {"question", "form2"}}}));
  EXPECT_EQ(model->inboxModel().notice.get(), "Answers submitted to a");
  EXPECT_FALSE(model->inboxModel().sentAnswers.get().contains("yours:a"));
  // The same page is still listed, so this poll would press again if the record hadn't been
  // dropped.
  poll();
  EXPECT_EQ(service.calls("inbox.answer").size(), 1u) << "pressed once";
  EXPECT_TRUE(model->inboxModel().confirming.get().empty());
}

TEST_F(SeveralAnswersTest, AReviewPageIsLeftToThePersonUnlessEverythingFits) {
  struct Case {
    const char* what;
    std::map<std::int64_t, std::string> sent;
    Json page;
    bool held = false;
  };
  std::vector<Case> cases = {
      {"a line with one part fewer", {{0, "Docs, Tests"}, {1, "Yes"}}, review("a", Json::array({"Docs", "Yes"}))},
      {"a topic answered elsewhere", {{1, "Yes"}}, review("a", Json::array({"Docs", "Yes"}))},
      {"another first option", {{0, "Docs"}, {1, "Yes"}}, review("a", Json::array({"Docs", "Yes"}), "Back")},
      {"an answer held", {{0, "Docs"}, {1, "Yes"}}, review("a", Json::array({"Docs", "Yes"})), true},
  };
  for (const auto& each : cases) {
    ModelWorld world;
    // Listed while nothing is recorded, so the poll further down is the first look at page and
    // record together.
    world.list(Json::array({each.page}));
    if (each.held) world.model->inboxModel().submit(*world.shownEntry("a"), std::nullopt);
    world.model->inboxModel().sentAnswers.set({{"yours:a", each.sent}});
    world.poll();
    EXPECT_TRUE(world.service.calls("inbox.answer").empty()) << each.what;
  }
}

TEST_F(SeveralAnswersTest, AFailedReviewPressLeavesARefusalAndTheFormRecordGone) {
  model->inboxModel().sentAnswers.set({{"yours:a", {{0, "Docs"}, {1, "Yes"}}}});
  service.refuse("inbox.answer", "stale", "That question isn't waiting any more. Nothing was sent.");
  list(Json::array({review("a", Json::array({"Docs", "Yes"}))}));
  EXPECT_EQ(model->inboxModel().refusals.get().at("yours:a").message,
            "That question isn't waiting any more. Nothing was sent.");
  // The record goes even though the press failed, so the next poll has nothing to match and the
  // page stays with the person.
  EXPECT_TRUE(model->inboxModel().sentAnswers.get().empty());
  EXPECT_TRUE(announced.empty());
}

}  // namespace
}  // namespace VornKitTest

/*
 * Follows the built-in practice question from start to end on a live model. startPractice puts it
 * into the inbox as an entry, polls keep it there in first place, and answering it goes through
 * the same hold and undo as a real answer. The end of the window, an answer from a notification or
 * endPractice takes it out again, all without the service. Tests that answer it finish by
 * searching the recorded requests for any trace of it.
 */
#include "model_world.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

using VornKit::InboxModel;

class PracticeTest : public ::testing::Test, public ModelWorld {
 protected:
  VornShared::Entry practiceShown() { return *shownEntry("practice"); }

  // No request of any kind named the practice entry or its question.
  void nothingCarriedIt() {
    for (const auto& method : service.methods()) {
      for (const auto& params : service.calls(method)) {
        // Searching the whole text covers the target, the question's id and any other field at
        // once, since both ids contain the word. A test that calls this must not use the word for
        // an entry it sends.
        auto text = params.dump();
        EXPECT_EQ(text.find("practice"), std::string::npos) << method << " " << text;
      }
    }
  }
};

TEST_F(PracticeTest, StartingWithNoInboxYetShowsThePracticeAloneAndSelected) {
  model->inboxModel().startPractice();
  const auto& list = *model->inbox.get();
  ASSERT_EQ(list.entries.size(), 1u);
  EXPECT_EQ(list.waiting, 1);
  // Comparing whole lists proves that the fields not named here keep their defaults.
  EXPECT_EQ(list, (VornShared::InboxList{.entries = list.entries, .waiting = 1}));
  const auto& entry = list.entries[0];
  EXPECT_EQ(entry.id(), InboxModel::practiceID);
  EXPECT_EQ(entry.id(), "vorn:practice");
  EXPECT_EQ(model->inboxModel().selection.get(), "vorn:practice");
  EXPECT_EQ(model->inboxModel().practice.get(), entry);
  EXPECT_EQ(entry.paneId, "practice");
  EXPECT_EQ(entry.title, "practice");
  EXPECT_EQ(entry.kind, "vorn");
  EXPECT_EQ(entry.reported, VornShared::AgentState::blocked);
  EXPECT_TRUE(entry.needsYou);
  EXPECT_EQ(entry.label, "Needs you");
  ASSERT_TRUE(entry.question);
  EXPECT_EQ(entry.question->id, "practice");
  EXPECT_EQ(entry.question->prompt, "Try it: should I say hello?");
  EXPECT_EQ(entry.question->confidence, VornShared::Confidence::certain);
  ASSERT_EQ(entry.question->choices.size(), 2u);
  EXPECT_EQ(entry.question->choices[0], (VornShared::Choice{.key = 1, .label = "Yes", .selected = true}));
  EXPECT_EQ(entry.question->choices[1], (VornShared::Choice{.key = 2, .label = "Not now"}));
}

TEST_F(PracticeTest, EachPollKeepsOneCopyFirstAndCounted) {
  Json impostor = asking("practice");
  // With this origin the service's entry gets the id vorn:practice, the same as the practice
  // itself, so a poll has two claims to one row.
  impostor["origin"] = "vorn";
  list(Json::array({asking("a"), impostor, entry("b")}));
  model->inboxModel().startPractice();
  poll();
  const auto& list = *model->inbox.get();
  ASSERT_EQ(list.entries.size(), 3u);
  // Full equality shows that the model's own copy won, since the service's entry asks a different
  // question.
  EXPECT_EQ(list.entries[0], *model->inboxModel().practice.get());
  EXPECT_EQ(list.entries[1].target, "a");
  EXPECT_EQ(list.entries[2].target, "b");
  // The practice and a wait, and b doesn't. The dropped double must not be counted.
  EXPECT_EQ(list.waiting, 2);
}

TEST_F(PracticeTest, EndingTakesOutThePracticeAndOnlyItsAnswers) {
  model->inboxModel().endPractice();  // none runs: nothing happens
  EXPECT_FALSE(model->inbox.get());
  list(Json::array({asking("a")}));
  model->inboxModel().startPractice();
  model->inboxModel().answer(practiceShown(), 1, std::nullopt, std::nullopt);
  model->inboxModel().answer(*shownEntry("a"), 2, std::nullopt, std::nullopt);
  ASSERT_EQ(model->inboxModel().held.get().size(), 2u);

  // Two answers are held at this point; only the practice's may go, and the waiting count falls
  // back to 1 for a.
  model->inboxModel().endPractice();
  EXPECT_FALSE(model->inboxModel().practice.get());
  ASSERT_EQ(model->inboxModel().held.get().size(), 1u);
  EXPECT_EQ(model->inboxModel().held.get()[0].agent, "yours:a");
  ASSERT_EQ(model->inbox.get()->entries.size(), 1u);
  EXPECT_EQ(model->inbox.get()->waiting, 1);
  // With no practice running, a second end must leave the answer held for a alone.
  model->inboxModel().endPractice();
  EXPECT_EQ(model->inboxModel().held.get().size(), 1u);
  // The window for a ran on through the ending, so its answer goes at five seconds as usual.
  wait(5);
  EXPECT_EQ(service.calls("inbox.answer").size(), 1u) << "the other answer still goes";
  EXPECT_FALSE(model->inboxModel().notice.get() == "Answer sent") << "no practice answer ran out";
}

TEST_F(PracticeTest, AnswerUndoAnswerAgainThenTheWindowEndsItWithoutTheService) {
  list(Json::array({asking("a")}));
  model->inboxModel().startPractice();
  // Time moves only through wait, so this is the very time that the first answer records.
  auto first = clock->wall();
  model->inboxModel().answer(practiceShown(), 2, std::nullopt, std::nullopt);
  EXPECT_EQ(model->inboxModel().practiceAnswered.get(), (std::pair{first, std::string("Not now")}));
  EXPECT_TRUE(model->inboxModel().undo());
  wait(2);
  // Both the time and the label differ from the first answer's, so an overwritten record would
  // show in either half.
  model->inboxModel().answer(practiceShown(), 1, std::nullopt, "yes");
  EXPECT_EQ(model->inboxModel().practiceAnswered.get(), (std::pair{first, std::string("Not now")}))
      << "the first answer stays";
  // The second answer opened its own window at 2 seconds, so it ends at 7. Time is now 6.9, well
  // past the 5 at which the undone answer would have gone.
  wait(4.9);
  EXPECT_TRUE(model->inboxModel().practice.get());
  wait(0.1);
  EXPECT_FALSE(model->inboxModel().practice.get());
  EXPECT_EQ(model->inboxModel().notice.get(), "Answer sent");
  EXPECT_EQ(model->inbox.get()->entries.size(), 1u);
  EXPECT_TRUE(model->inboxModel().held.get().empty());
  poll();
  EXPECT_EQ(model->inbox.get()->entries.size(), 1u) << "the next poll brings no practice back";
  nothingCarriedIt();

  model->inboxModel().startPractice();
  EXPECT_FALSE(model->inboxModel().practiceAnswered.get()) << "a new practice starts unanswered";
}

TEST_F(PracticeTest, NoOtherWayOfAnsweringSendsIt) {
  list(Json::array({asking("a")}));
  model->inboxModel().startPractice();
  model->inboxModel().toggle(practiceShown(), 1);
  model->inboxModel().answer(practiceShown(), 2, std::nullopt, std::nullopt);
  // The held practice answer is dropped without counting as sent, so the practice goes on. Only
  // the window's end or the notification below completes it.
  model->inboxModel().sendHeldNow();
  main.drain();
  EXPECT_TRUE(model->inboxModel().held.get().empty());
  EXPECT_TRUE(model->inboxModel().practice.get()) << "sending at quit drops it, nothing more";

  // This ends the practice with no wait: an answer from a notification isn't held, and that goes
  // for the practice too.
  model->inboxModel().answerFromNotification("vorn:practice", 1, std::nullopt, "practice");
  main.drain();
  EXPECT_FALSE(model->inboxModel().practice.get());
  EXPECT_EQ(model->inboxModel().notice.get(), "Answer sent");
  nothingCarriedIt();
}

}  // namespace
}  // namespace VornKitTest

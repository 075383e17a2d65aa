/*
 * Exercises the panel's keyboard flow on a live model: stepping through rows, opening, sending and
 * clearing, and what later polls do to the selection, the cleared marks and the refusals. Each
 * test feeds in lists one after another, and their order matters, since the model weighs a new
 * list against what it kept from before. The selection travels with a mark, selectionChosen, that
 * is true after the person's own moves and false after the model's.
 */
#include "model_world.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

class PanelNavigationTest : public ::testing::Test, public ModelWorld {
 protected:
  VornShared::Entry shown(const std::string& pane) { return *shownEntry(pane); }
  // Reads the rows as they are shown now, so entries that were cleared are left out.
  std::vector<std::string> rowIds() const {
    std::vector<std::string> out;
    for (const auto& e : model->inboxModel().rows()) out.push_back(e.id());
    return out;
  }
  static Json done(const std::string& pane) { return entry(pane, "done"); }
};

TEST_F(PanelNavigationTest, MovingIsClampedAndMarksTheSelectionChosen) {
  model->inboxModel().move(1);
  EXPECT_FALSE(model->inboxModel().selectionChosen.get()) << "no rows: nothing happens";
  list(Json::array({entry("a"), entry("b"), entry("c")}));
  model->inboxModel().move(-1);
  EXPECT_EQ(model->inboxModel().selection.get(), "yours:a") << "no selection: the first row";
  EXPECT_TRUE(model->inboxModel().selectionChosen.get());
  model->inboxModel().move(-1);
  EXPECT_EQ(model->inboxModel().selection.get(), "yours:a");
  // Five steps from a would pass the end of three rows, so the move stops at c.
  model->inboxModel().move(5);
  EXPECT_EQ(model->inboxModel().selection.get(), "yours:c");
  // A selection that isn't among the rows counts as none, so the step lands on the first row and
  // not the second.
  model->inboxModel().selection.set("yours:gone");
  model->inboxModel().move(1);
  EXPECT_EQ(model->inboxModel().selection.get(), "yours:a");
  EXPECT_EQ(model->inboxModel().chosen()->id(), "yours:a");
  // The selection is still a; chosen gives it only while the mark is on.
  model->inboxModel().selectionChosen.set(false);
  EXPECT_FALSE(model->inboxModel().chosen());
}

TEST_F(PanelNavigationTest, OpeningThePanelPicksWhatWaitsWithoutAHeldAnswer) {
  model->inboxModel().panelOpened();
  EXPECT_FALSE(model->inboxModel().selection.get());
  list(Json::array({asking("a"), asking("b"), entry("c")}));
  model->inboxModel().answer(shown("a"), 1, std::nullopt, std::nullopt);
  // Turned on to show that opening the panel picks anew even over the person's choice, which
  // inboxOpened would keep.
  model->inboxModel().selectionChosen.set(true);
  model->inboxModel().panelOpened();
  EXPECT_EQ(model->inboxModel().selection.get(), "yours:b");
  EXPECT_FALSE(model->inboxModel().selectionChosen.get());
  // b is gone and nothing waits any more, so the first row is taken.
  list(Json::array({entry("c"), entry("d")}));
  model->inboxModel().panelOpened();
  EXPECT_EQ(model->inboxModel().selection.get(), "yours:c");
}

TEST_F(PanelNavigationTest, EnterSendsAHeldAnswerNowAndOpensAnythingElse) {
  Json unread = entry("b");
  unread["unread"] = true;
  list(Json::array({asking("a"), unread}));
  model->inboxModel().answer(shown("a"), 1, std::nullopt, std::nullopt);
  model->inboxModel().select(shown("a"));
  model->inboxModel().enter();
  main.drain();
  EXPECT_EQ(service.calls("inbox.answer").size(), 1u) << "sent without waiting for the window";
  // Sending early has to retire the window's timer, or the answer would go twice.
  wait(10);
  EXPECT_EQ(service.calls("inbox.answer").size(), 1u) << "the window's end sends nothing more";

  model->inboxModel().select(shown("b"));
  model->inboxModel().enter();
  main.drain();
  // b is unread, so opening it has an effect that can be seen: one call to mark it read.
  EXPECT_EQ(service.calls("agent.mark_read"), (std::vector<Json>{{{"target", "b"}}}));
  EXPECT_TRUE(model->inboxModel().selectionChosen.get());
}

TEST_F(PanelNavigationTest, ClearingMovesTheSelectionToTheNextRowStillShown) {
  list(Json::array({done("a"), done("b"), entry("c"), done("d")}));
  model->inboxModel().select(shown("b"));
  // b goes, and the model picks the next row, c. The person didn't choose it, so the mark goes
  // off.
  model->inboxModel().clearSelected();
  EXPECT_EQ(rowIds(), (std::vector<std::string>{"yours:a", "yours:c", "yours:d"}));
  EXPECT_EQ(model->inboxModel().selection.get(), "yours:c");
  EXPECT_FALSE(model->inboxModel().selectionChosen.get());
  // The selection is now c, which is idle, so neither the rows nor the selection may change.
  model->inboxModel().clearSelected();
  EXPECT_EQ(rowIds().size(), 3u) << "an entry that isn't finished stays";

  model->inboxModel().select(shown("d"));
  // Takes a and d together and leaves c. The selected d has nothing after it, so the selection
  // falls back to the last row left.
  model->inboxModel().clearFinished();
  EXPECT_EQ(rowIds(), std::vector<std::string>{"yours:c"});
  EXPECT_EQ(model->inboxModel().selection.get(), "yours:c") << "nothing after it: the last row";
  // shownOrder is brought up to date by the clearing itself, with no poll in between.
  EXPECT_EQ(model->inboxModel().shownOrder.get(), std::vector<std::string>{"yours:c"});
}

TEST_F(PanelNavigationTest, APollForgetsClearedMarksOnceTheAgentChanges) {
  list(Json::array({done("a"), entry("b", "working")}));
  EXPECT_EQ(model->inboxModel().summary(), "1 working · 1 done");
  // clear takes whatever it is given, so b goes though it is still working, where clearSelected
  // would leave it.
  model->inboxModel().clear({shown("a"), shown("b")});
  EXPECT_TRUE(model->inboxModel().rows().empty());
  EXPECT_EQ(model->inboxModel().summary(), "Nothing waiting") << "the counts are of the rows shown";
  list(Json::array({done("a"), entry("b", "working")}));
  EXPECT_TRUE(model->inboxModel().rows().empty()) << "the same state stays cleared";
  // b went from working to idle, which ends its mark. a is still done, so the one mark left is its
  // own.
  list(Json::array({done("a"), entry("b", "idle")}));
  EXPECT_EQ(rowIds(), std::vector<std::string>{"yours:b"});
  EXPECT_EQ(model->inboxModel().cleared.get().size(), 1u);
  // b is back in the state it was cleared in and yet stays shown, because its mark was dropped and
  // not just set aside. a has left the list, which ends its mark as well.
  list(Json::array({entry("b", "working")}));
  EXPECT_EQ(rowIds(), std::vector<std::string>{"yours:b"}) << "its mark went when its state changed";
  EXPECT_TRUE(model->inboxModel().cleared.get().empty());
}

TEST_F(PanelNavigationTest, ARefusalStaysWhileItsQuestionWaits) {
  // This code keeps the answered question in the refusal and makes no poll, so both refusals are
  // stored with q1.
  service.refuse("inbox.answer", "answer_has_draft", "There's a draft.");
  list(Json::array({asking("a", "q1"), asking("b", "q1")}));
  model->inboxModel().answer(shown("a"), 1, std::nullopt, std::nullopt);
  model->inboxModel().answer(shown("b"), 1, std::nullopt, std::nullopt);
  wait(5);
  ASSERT_EQ(model->inboxModel().refusals.get().size(), 2u);
  // a still asks q1 and keeps its refusal. b now asks q2, so its refusal goes though the entry
  // itself stays.
  list(Json::array({asking("a", "q1"), asking("b", "q2")}));
  EXPECT_EQ(model->inboxModel().refusals.get().size(), 1u);
  EXPECT_TRUE(model->inboxModel().refusals.get().contains("yours:a"));
  // An entry that leaves the list takes its refusal with it.
  list(Json::array({asking("b", "q2")}));
  EXPECT_TRUE(model->inboxModel().refusals.get().empty());
}

TEST_F(PanelNavigationTest, ASelectionWhoseRowWentMovesOnAfterAPoll) {
  list(Json::array({entry("a"), entry("b"), entry("c")}));
  model->inboxModel().select(shown("b"));
  // The row that came after b in the earlier order is taken, not the first one, so the model must
  // remember that order across the poll.
  list(Json::array({entry("a"), entry("c")}));
  EXPECT_EQ(model->inboxModel().selection.get(), "yours:c");
  EXPECT_FALSE(model->inboxModel().selectionChosen.get());
}

}  // namespace
}  // namespace VornKitTest

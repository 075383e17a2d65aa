#include "model_world.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

class PanelNavigationTest : public ::testing::Test, public ModelWorld {
 protected:
  VornShared::Entry shown(const std::string& pane) { return *shownEntry(pane); }
  std::vector<std::string> rowIds() const {
    std::vector<std::string> out;
    for (const auto& e : model->rows()) out.push_back(e.id());
    return out;
  }
  static Json done(const std::string& pane) { return entry(pane, "done"); }
};

TEST_F(PanelNavigationTest, MovingIsClampedAndMarksTheSelectionChosen) {
  model->move(1);
  EXPECT_FALSE(model->selectionChosen.get()) << "no rows: nothing happens";
  list(Json::array({entry("a"), entry("b"), entry("c")}));
  model->move(-1);
  EXPECT_EQ(model->selection.get(), "yours:a") << "no selection: the first row";
  EXPECT_TRUE(model->selectionChosen.get());
  model->move(-1);
  EXPECT_EQ(model->selection.get(), "yours:a");
  model->move(5);
  EXPECT_EQ(model->selection.get(), "yours:c");
  model->selection.set("yours:gone");
  model->move(1);
  EXPECT_EQ(model->selection.get(), "yours:a");
  EXPECT_EQ(model->chosen()->id(), "yours:a");
  model->selectionChosen.set(false);
  EXPECT_FALSE(model->chosen());
}

TEST_F(PanelNavigationTest, OpeningThePanelPicksWhatWaitsWithoutAHeldAnswer) {
  model->panelOpened();
  EXPECT_FALSE(model->selection.get());
  list(Json::array({asking("a"), asking("b"), entry("c")}));
  model->answer(shown("a"), 1, std::nullopt, std::nullopt);
  model->selectionChosen.set(true);
  model->panelOpened();
  EXPECT_EQ(model->selection.get(), "yours:b");
  EXPECT_FALSE(model->selectionChosen.get());
  list(Json::array({entry("c"), entry("d")}));
  model->panelOpened();
  EXPECT_EQ(model->selection.get(), "yours:c");
}

TEST_F(PanelNavigationTest, EnterSendsAHeldAnswerNowAndOpensAnythingElse) {
  Json unread = entry("b");
  unread["unread"] = true;
  list(Json::array({asking("a"), unread}));
  model->answer(shown("a"), 1, std::nullopt, std::nullopt);
  model->select(shown("a"));
  model->enter();
  main.drain();
  EXPECT_EQ(service.calls("inbox.answer").size(), 1u) << "sent without waiting for the window";
  wait(10);
  EXPECT_EQ(service.calls("inbox.answer").size(), 1u) << "the window's end sends nothing more";

  model->select(shown("b"));
  model->enter();
  main.drain();
  EXPECT_EQ(service.calls("agent.mark_read"), (std::vector<Json>{{{"target", "b"}}}));
  EXPECT_TRUE(model->selectionChosen.get());
}

TEST_F(PanelNavigationTest, ClearingMovesTheSelectionToTheNextRowStillShown) {
  list(Json::array({done("a"), done("b"), entry("c"), done("d")}));
  model->select(shown("b"));
  model->clearSelected();
  EXPECT_EQ(rowIds(), (std::vector<std::string>{"yours:a", "yours:c", "yours:d"}));
  EXPECT_EQ(model->selection.get(), "yours:c");
  EXPECT_FALSE(model->selectionChosen.get());
  model->clearSelected();
  EXPECT_EQ(rowIds().size(), 3u) << "an entry that isn't finished stays";

  model->select(shown("d"));
  model->clearFinished();
  EXPECT_EQ(rowIds(), std::vector<std::string>{"yours:c"});
  EXPECT_EQ(model->selection.get(), "yours:c") << "nothing after it: the last row";
  EXPECT_EQ(model->shownOrder.get(), std::vector<std::string>{"yours:c"});
}

TEST_F(PanelNavigationTest, APollForgetsClearedMarksOnceTheAgentChanges) {
  list(Json::array({done("a"), entry("b", "working")}));
  model->clear({shown("a"), shown("b")});
  EXPECT_TRUE(model->rows().empty());
  list(Json::array({done("a"), entry("b", "working")}));
  EXPECT_TRUE(model->rows().empty()) << "the same state stays cleared";
  list(Json::array({done("a"), entry("b", "idle")}));
  EXPECT_EQ(rowIds(), std::vector<std::string>{"yours:b"});
  EXPECT_EQ(model->cleared.get().size(), 1u);
  list(Json::array({entry("b", "working")}));
  EXPECT_EQ(rowIds(), std::vector<std::string>{"yours:b"}) << "its mark went when its state changed";
  EXPECT_TRUE(model->cleared.get().empty());
}

TEST_F(PanelNavigationTest, ARefusalStaysWhileItsQuestionWaits) {
  service.refuse("inbox.answer", "answer_has_draft", "There's a draft.");
  list(Json::array({asking("a", "q1"), asking("b", "q1")}));
  model->answer(shown("a"), 1, std::nullopt, std::nullopt);
  model->answer(shown("b"), 1, std::nullopt, std::nullopt);
  wait(5);
  ASSERT_EQ(model->refusals.get().size(), 2u);
  list(Json::array({asking("a", "q1"), asking("b", "q2")}));
  EXPECT_EQ(model->refusals.get().size(), 1u);
  EXPECT_TRUE(model->refusals.get().contains("yours:a"));
  list(Json::array({asking("b", "q2")}));
  EXPECT_TRUE(model->refusals.get().empty());
}

TEST_F(PanelNavigationTest, ASelectionWhoseRowWentMovesOnAfterAPoll) {
  list(Json::array({entry("a"), entry("b"), entry("c")}));
  model->select(shown("b"));
  list(Json::array({entry("a"), entry("c")}));
  EXPECT_EQ(model->selection.get(), "yours:c");
  EXPECT_FALSE(model->selectionChosen.get());
}

}  // namespace
}  // namespace VornKitTest

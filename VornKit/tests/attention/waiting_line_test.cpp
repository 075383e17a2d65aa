/*
 * Checks the line about unpushed work, which the attention model stores on waking and only returns
 * on quitting, and the step from a waiting task to its commit and its agent's row. Each test puts
 * tasks straight into the tasks model, calls the attention model and reads the observable values
 * back.
 */
#include "model_world.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

VornShared::TaskRecap readyTask(const std::string& id, const std::string& agent, const std::string& waiting) {
  VornShared::TaskRecap task;
  task.taskId = id;
  task.agent = agent;
  task.state = VornShared::TaskRecap::State::done;
  task.git = VornShared::TaskGit{};
  task.git->waiting = waiting;
  return task;
}

class WaitingLineTest : public ::testing::Test, public ModelWorld {};

TEST_F(WaitingLineTest, WakeQuitAndDismiss) {
  auto store = defaults();
  int told = 0;
  // Counts the changes of the stored line: one when the first wake sets it, one when the second
  // wake clears it.
  auto watch = model->attentionModel().waitingLine.observe([&](const auto&) { ++told; });
  model->tasksModel().tasks.set({readyTask("t1", "w1", "commit"), readyTask("t2", "w2", "push")});
  model->attentionModel().wokeUp(store);
  EXPECT_EQ(model->attentionModel().waitingLine.get(), "2 tasks have work that isn't pushed yet");
  // The list shrinks with no wake in between, so quitLine has to count afresh and answer 1 while
  // the stored line still says 2.
  model->tasksModel().tasks.set({readyTask("t1", "w1", "commit")});
  EXPECT_EQ(model->attentionModel().quitLine(store), "1 task has work that isn't pushed yet");
  EXPECT_EQ(model->attentionModel().waitingLine.get(), "2 tasks have work that isn't pushed yet")
      << "quitLine stores nothing";
  ASSERT_TRUE(VornKit::WorkReminders::set(false, store));
  model->attentionModel().wokeUp(store);
  EXPECT_EQ(model->attentionModel().waitingLine.get(), std::nullopt) << "reminders off clear the line";
  EXPECT_EQ(model->attentionModel().quitLine(store), std::nullopt);
  EXPECT_EQ(told, 2);
  model->attentionModel().dismissWaitingLine();
  EXPECT_EQ(told, 2) << "nothing to clear: nobody is told";
}

TEST_F(WaitingLineTest, OpenWaiting) {
  list(Json::array({entry("w0"), entry("w1")}));
  model->tasksModel().tasks.set({readyTask("t1", "w1", "commit"), readyTask("t2", "nobody", "commit")});
  // The order matters: the unknown task goes first while commitEditing is still unset, and t2 goes
  // before t1 because opening t1 sets selectionChosen.
  EXPECT_EQ(model->attentionModel().openWaiting("none"), std::nullopt);
  EXPECT_EQ(model->tasksModel().commitEditing.get(), std::nullopt) << "an unknown task changes nothing";
  EXPECT_EQ(model->attentionModel().openWaiting("t2"), std::nullopt);
  EXPECT_EQ(model->tasksModel().commitEditing.get(), "t2") << "the commit opens though the agent has no row";
  EXPECT_FALSE(model->inboxModel().selectionChosen.get());
  auto opened = model->attentionModel().openWaiting("t1");
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->target, "w1");
  EXPECT_EQ(model->tasksModel().commitEditing.get(), "t1");
  EXPECT_EQ(model->inboxModel().selection.get(), "yours:w1");
  EXPECT_TRUE(model->inboxModel().selectionChosen.get());
}

}  // namespace
}  // namespace VornKitTest

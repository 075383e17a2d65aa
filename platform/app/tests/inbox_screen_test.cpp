// The inbox window and the panel on vorn-app's full screen, driven in tmux:
// the real service, pane server and fixture agents in a world of their own;
// every wait polls the screen or the agent's record of its input.
#include "program.h"
#include "road_world.h"
#include "tmux_app.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

const std::string kPanex = kBuild + "/platform/panex/panex";

class VornAppInboxScreen : public ::testing::Test {
 protected:
  void SetUp() override { world_.startPaneServer(); }
  void prompt(const std::string& name) { world_.run(kPanex, {"agent", "prompt", name, "clean up"}); }

  World world_;
};

TEST_F(VornAppInboxScreen, AQuestionTurnsTheCloudTabToAllAndThePanelAnswersTheRowThePersonChose) {
  Tmux app(world_, {"--poll", "0.2", "--undo", "0.2"});
  ASSERT_TRUE(app.shows("Nothing waiting")) << app.last();
  app.keys({"Tab"});
  app.keys({"Tab"});
  ASSERT_TRUE(app.shows(R"(\[3 Cloud \(0\)\])")) << app.last();
  EXPECT_TRUE(app.shows("Nothing runs on the cloud machine yet: cloud setup makes one\\.")) << app.last();

  world_.startAgent("w1");
  world_.startAgent("w2");
  prompt("w1");
  prompt("w2");
  ASSERT_TRUE(app.shows(R"(\[1 All \(2\)\])")) << app.last();
  ASSERT_TRUE(app.shows(R"(  w2  \(Claude Code\)  needs you)")) << app.last();

  app.keys({"P"});
  ASSERT_TRUE(app.shows("Panel: every row by project")) << app.last();
  ASSERT_TRUE(app.shows(R"(▶ w1  \(Claude Code\)  needs you)")) << app.last();
  app.keys({"j"});
  ASSERT_TRUE(app.shows(R"(▶ w2  \(Claude Code\)  needs you)")) << app.last();
  app.keys({"1"});
  ASSERT_TRUE(eventually([&] { return !world_.chosen("w2").empty(); }, kWithin)) << app.screen();
  EXPECT_TRUE(world_.chosen("w1").empty());

  app.keys({"P"});
  EXPECT_TRUE(app.shows(R"(\[1 All \(2\)\])")) << app.last();
}

}  // namespace
}  // namespace VornKitTest

// The cloud's pages as a person meets them in the real vorn-app on the
// simulated machine, with a pane server and an agent of this Mac: on the
// screen, the warning before deleting, the welcome's job step and an
// agent's mark; in the line mode, the keeper's notice of a move said as
// it comes. Every wait reads the screen or the output until it holds,
// within a limit.
#include "program.h"
#include "road_world.h"
#include "tmux_app.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

using namespace std::chrono_literals;

const std::string kTheApp = kBuild + "/platform/app/Vorn.app/Contents/MacOS/vorn-app";

class VornAppCloudScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    world_.startPaneServer();
    world_.startAgent("w1");
  }
  World world_;
};

TEST_F(VornAppCloudScreen, TheCloudPagesWarnWelcomeAndFollowAMark) {
  Tmux app(world_, {"--poll", "0.2", "--fake-cloud", "--notice", "600"});
  ASSERT_TRUE(app.shows("Di duver: Asleep · paired")) << app.last();
  ASSERT_TRUE(app.shows(R"(w1  \(Claude Code\))")) << app.last();
  struct Case {
    std::string typed;
    std::string shown;
  } cases[] = {
      {":cloud delete", "This deletes Di duver and everything on it"},
      {":cloud delete-project shop", "Delete shop from Di duver\\? Its files there are gone for good\\."},
      {":cloud welcome job", "▶ 3\\. Give Di duver a job"},
      {":cloud welcome-back", "▶ 2\\. Sign in to your AI"},
      {":cloud keep w1", "w1 keeps going on Di duver when this Mac is off"},
      {":cloud agent w1", "\\[x\\] Keep going on Di duver when this Mac is off"},
  };
  for (const auto& c : cases) {
    app.type(c.typed);
    app.keys({"Enter"});
    EXPECT_TRUE(app.shows(c.shown)) << c.typed << "\n" << app.last();
    // Any other key closes a page.
    app.keys({"z"});
  }
}

TEST_F(VornAppCloudScreen, TheKeepersNoticeOfAMoveIsSaidAsItComes) {
  std::map<std::string, std::string> env(world_.environment.begin(), world_.environment.end());
  PhoneTest::Program app(kTheApp, {"--lines", "--poll", "0.2", "--fake-cloud"}, env);
  ASSERT_TRUE(app.until("Di duver: Asleep · paired", 120s)) << app.shown();
  // Marked once the inbox lists w1; asked again while it isn't listed yet.
  auto marked = [](const std::string& line) { return line.find("w1 keeps going on Di duver") != std::string::npos; };
  std::optional<std::string> reply;
  for (int tries = 0; tries < 100 && !(reply && marked(*reply)); ++tries) {
    app.say("cloud keep w1");
    reply = app.until(
        [&](const std::string& line) { return marked(line) || line.find("is listed") != std::string::npos; }, 120s);
  }
  ASSERT_TRUE(reply && marked(*reply)) << app.shown();
  app.say("cloud leaving");
  EXPECT_TRUE(app.until("Notice: w1 moved to Di duver.", 120s)) << app.shown();
}

}  // namespace
}  // namespace VornKitTest

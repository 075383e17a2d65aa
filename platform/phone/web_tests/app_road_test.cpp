// The whole road to a person's phone page: vorn-app (the real Mac room and
// its phone link) with the real service, the pane server and a fixture
// agent, the relay stand-in, and vorn-phone --web paired with the app, its
// page in headless Chromium at 390×844. The agent's question shows as a
// card, a click answers it, and the key reaches the agent's pane once.
// The page is saved as web_test_output/*.png in the build.
#include "road_world.h"
#include "support/page_driving.h"

#include <regex>

namespace {

using namespace PhoneWebTest;
using VornKitTest::World;

const std::string kPanex = kBuildDir + "/platform/panex/panex";
const std::string kApp = kBuildDir + "/platform/app/Vorn.app/Contents/MacOS/vorn-app";
const std::string kRelay = kBuildDir + "/platform/services/relay-standin";

class PhonePageRoad : public ::testing::Test {
 protected:
  void SetUp() override { world.startPaneServer(); }

  World world;
};

TEST_F(PhonePageRoad, TheAgentsQuestionIsAnsweredFromThePageOnce) {
  Browser browser(world.dir + "/browser");
  ASSERT_TRUE(browser.ready);
  world.startAgent("w1");
  Program relay(kRelay, {"--plain"}, homeIn(world.dir + "/relay"));
  auto listening = relay.until("Listening on ");
  ASSERT_TRUE(listening) << testing::PrintToString(relay.seen);
  std::map<std::string, std::string> appEnv(world.environment.begin(), world.environment.end());
  appEnv["VORN_RELAY_URL"] = listening->substr(listening->find("Listening on ") + 13);
  Program app(kApp, {"--lines", "--poll", "0.2"}, appEnv);
  std::optional<std::string> code;
  ASSERT_TRUE(within([&] {
    app.say("phone");
    code = app.until("Pairing code: ", 2s);
    return code.has_value();
  })) << testing::PrintToString(app.seen);

  Program phone(kPhone, {"--yes", "--name", "Test phone", "--web", "0"}, homeIn(world.dir + "/phone"));
  auto page = phone.until("Page: ");
  ASSERT_TRUE(page) << testing::PrintToString(phone.seen);
  phone.say("pair " + code->substr(code->find("Pairing code: ") + 14));
  ASSERT_TRUE(app.until("Pair \u201CTest phone\u201D? Code ")) << testing::PrintToString(app.seen);
  app.say("y");
  ASSERT_TRUE(phone.until("Paired with ")) << testing::PrintToString(phone.seen);

  world.run(kPanex, {"agent", "prompt", "w1", "clean up"});
  ASSERT_TRUE(browser.open(page->substr(page->find("http://"))));
  const std::string yes = "section.card g[id='answer-1']";
  ASSERT_TRUE(browser.holds("return !!document.querySelector(\"" + yes + "\");"))
      << testing::PrintToString(phone.seen) << testing::PrintToString(app.seen);
  EXPECT_TRUE(browser.screenshot("card-390x844.png"));
  EXPECT_TRUE(browser.click(yes));
  ASSERT_TRUE(
      browser.holds("const said = document.getElementById('said');"
                    "return !!said && said.textContent.includes('Outcome: ');"))
      << testing::PrintToString(phone.seen);
  ASSERT_TRUE(within([&] { return !world.chosen("w1").empty(); })) << testing::PrintToString(app.seen);
  EXPECT_TRUE(browser.screenshot("answered-390x844.png"));
  // Nothing more reaches the pane after the outcome came.
  EXPECT_EQ(world.chosen("w1"), std::vector<std::string>{"chose 1"});
}

}  // namespace

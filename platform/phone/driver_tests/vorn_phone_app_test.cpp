// vorn-phone against vorn-app, every part its own program: the app (its
// Mac room and phone link) over the real service with a fixture agent in
// the pane server, the relay stand-in on loopback, and the phone with
// --yes. They pair with one code on both sides, the agent's question
// reaches the phone, the signed answer reaches the agent once and its
// outcome is printed; answered, the question takes no second answer.
#include "../test_support/program.h"
#include "road_world.h"
#include "relay_standin.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <regex>

namespace {

using namespace VornKitTest;
using namespace PhoneTest;

const std::string kApp = kBuild + "/platform/app/Vorn.app/Contents/MacOS/vorn-app";
const std::string kPanex = kBuild + "/platform/panex/panex";

class VornPhoneWithApp : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = services::relay::Standin::start({.tls = false});
    ASSERT_TRUE(made) << made.error();
    relay = std::move(*made);
    relay->serve_in_background();
    world.environment["VORN_RELAY_URL"] = relay->url();
    world.startPaneServer();
  }

  // The app's output so far.
  std::string said() { return readFile(world.dir + "/app.out"); }
  std::optional<std::smatch> appSays(const std::string& pattern) {
    std::regex wanted(pattern);
    std::smatch found;
    std::string text;
    bool got = eventually(
        [&] {
          text = said();
          return std::regex_search(text, found, wanted);
        },
        kWithin);
    if (!got) return std::nullopt;
    appText = text;  // the match's text lives on
    std::regex_search(appText, found, wanted);
    return found;
  }
  void tellApp(const std::string& line) { EXPECT_TRUE(VornKit::writeToPipe(appInput, line + "\n")); }

  // The app started over the service with `args`, then the phone paired with
  // it: the same code on both sides, allowed on the app.
  void startAndPair(Program& phone, const std::vector<std::string>& args) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    int out = ::open((world.dir + "/app.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    auto launched = world.launcher->launch({kApp, args, world.environment, pipeEnds[0], out}, nullptr);
    ::close(pipeEnds[0]);
    ::close(out);
    ASSERT_TRUE(launched) << launched.error();
    app = *launched;
    appInput = pipeEnds[1];

    // Asked again each time the app answered that its link isn't ready yet.
    // A ready link answers with two lines ("ready.", then the code), so an
    // answer is counted by its last line, and only whole lines are read.
    std::size_t asked = 0;
    std::string text;
    auto count = [&](const std::string& what) {
      std::size_t n = 0;
      for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
      return n;
    };
    ASSERT_TRUE(eventually(
        [&] {
          text = said();
          text.erase(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
          std::size_t answered = count("iPhone link: ") - count("iPhone link: ready.") + count("Pairing code: ");
          if (answered < asked) return false;
          if (count("Pairing code: ") > 0) return true;
          tellApp("phone");
          ++asked;
          return false;
        },
        kWithin))
        << said();
    std::regex inviteLine(R"(Pairing code: (vorn-pair:\S+))");
    std::string invite;
    for (std::sregex_iterator it(text.begin(), text.end(), inviteLine), end; it != end; ++it) invite = (*it)[1];
    phone.say("pair " + invite);
    auto pairing = appSays(R"(Pair “Test phone”\? Code ([0-9]{6}) \(y/n\))");
    ASSERT_TRUE(pairing) << said();
    std::string code = (*pairing)[1];
    ASSERT_TRUE(phone.until([&](const std::string& line) { return line.ends_with("compare " + code); }))
        << phone.shown();
    tellApp("y");
    ASSERT_TRUE(phone.until("Paired with ")) << phone.shown();
  }

  // Lists after each change until a question with a "Yes" is there; its line
  // and the lines under it. "hosts" marks the list's end.
  std::vector<std::string> listedQuestion(Program& phone) {
    std::vector<std::string> listed;
    for (int changes = 0; changes < 50 && listed.empty(); ++changes) {
      if (!phone.until([](const std::string& line) { return line.find(" · questions ") != std::string::npos; })) break;
      phone.say("list");
      phone.say("hosts");
      phone.until([&](const std::string& line) {
        if (line.find(" [1] Yes") != std::string::npos)
          listed.push_back(line);
        else if (!listed.empty() && line.starts_with("   "))
          listed.push_back(line);
        return line == "No cloud machine offered.";
      });
    }
    return listed;
  }

  // The app ends with the test, however the test ended.
  void TearDown() override {
    if (appInput >= 0) ::close(appInput);
    if (app && app->isRunning()) {
      app->terminate();
      app->waitUntilExit();
    }
  }

  std::unique_ptr<services::relay::Standin> relay;
  World world;
  std::shared_ptr<VornKit::Child> app;
  int appInput = -1;
  std::string appText;
};

TEST_F(VornPhoneWithApp, PairsAndAnswersOnce) {
  world.startAgent("w1");
  Program phone(kPhone, {"--yes", "--name", "Test phone", "--hold", "1", "--waits", "5"}, homeIn(world.dir + "/phone"));
  startAndPair(phone, {"--lines", "--poll", "0.2"});
  if (HasFatalFailure()) return;

  world.run(kPanex, {"agent", "prompt", "w1", "clean up"});
  auto listed = listedQuestion(phone);
  ASSERT_FALSE(listed.empty()) << phone.shown();
  // What answering allows is listed under the question: the command and its risk.
  EXPECT_TRUE(std::ranges::any_of(listed, [](const std::string& l) {
    return l.starts_with("   Command: ") && l.find("rm -rf build") != std::string::npos;
  })) << phone.shown();
  EXPECT_TRUE(std::ranges::any_of(listed, [](const std::string& l) { return l.starts_with("   Risk: "); }))
      << phone.shown();
  std::string number = listed[0].substr(0, listed[0].find('.'));
  phone.say("answer " + number + " 1");
  ASSERT_TRUE(phone.until("Confirmed: "));
  auto outcome = phone.until("Outcome: ");
  ASSERT_TRUE(outcome) << phone.shown();
  ASSERT_TRUE(eventually([&] { return !world.chosen("w1").empty(); }, kWithin));
  EXPECT_EQ(world.chosen("w1"), std::vector<std::string>{"chose 1"});

  // Answered, the question takes no second answer, even with the app gone.
  app->terminate();
  app->waitUntilExit();
  phone.say("answer " + number + " 1");
  EXPECT_TRUE(phone.until("Failed: That question was answered already. Nothing was sent.")) << phone.shown();
  EXPECT_EQ(world.chosen("w1"), std::vector<std::string>{"chose 1"});
}

// Answered on the Mac, the question leaves the phone with the Mac's next
// status; answered from the phone after all (as it was listed), it gets the
// Mac's refusal, on the phone and in the app, and the agent no second key;
// the phone's list keeps at most the agent's stop button.
TEST_F(VornPhoneWithApp, AQuestionAnsweredOnTheMacLeavesThePhoneAndRefusesItsAnswer) {
  world.startAgent("w1");
  Program phone(kPhone, {"--yes", "--name", "Test phone", "--hold", "1", "--waits", "20"},
                homeIn(world.dir + "/phone"));
  startAndPair(phone, {"--lines", "--poll", "0.2", "--undo", "0.2"});
  if (HasFatalFailure()) return;

  world.run(kPanex, {"agent", "prompt", "w1", "clean up"});
  auto listed = listedQuestion(phone);
  ASSERT_FALSE(listed.empty()) << phone.shown();
  ASSERT_TRUE(appSays(R"(  1\..*w1)")) << said();
  tellApp("1 1");
  ASSERT_TRUE(eventually([&] { return !world.chosen("w1").empty(); }, kWithin)) << said();
  ASSERT_TRUE(phone.until([](const std::string& line) { return line.find(" · questions 0 ") != std::string::npos; }))
      << phone.shown();

  phone.say("answer " + listed[0].substr(0, listed[0].find('.')) + " 1");
  auto outcome = phone.until("Outcome: ");
  ASSERT_TRUE(outcome) << phone.shown();
  EXPECT_FALSE(outcome->starts_with("Outcome: Sent")) << *outcome;
  EXPECT_TRUE(std::regex_search(*outcome, std::regex("Nothing (more )?was sent"))) << *outcome;
  std::string refusal = outcome->substr(std::string("Outcome: ").size());
  EXPECT_TRUE(
      appSays("📱 Test phone, to w1: " + std::regex_replace(refusal, std::regex(R"([.?*+()\[\]^$|\\])"), "\\$&")))
      << said();
  // Listed again, the agent has at most its stop button, while it still works.
  phone.say("list");
  bool asks = false;
  EXPECT_TRUE(phone.until([&](const std::string& line) {
    asks = asks || line.find("Do you want to proceed?") != std::string::npos;
    return line.ends_with("1. w1 · stop: [1] Stop") || line == "Nothing waits.";
  })) << phone.shown();
  EXPECT_FALSE(asks) << phone.shown();
  EXPECT_EQ(world.chosen("w1"), std::vector<std::string>{"chose 1"});
}

}  // namespace

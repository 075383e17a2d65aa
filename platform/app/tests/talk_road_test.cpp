// Agents talking, from the app's line mode against the real service: two
// fixture agents started as tasks in Vorn's own terminals (the person runs
// no pane server of their own here), one asked
// something by the other on the person's word, and the asked agent told in
// its pane that a question waits for it. Every wait reads the app's output or the agents'
// record until it holds, within a limit.
#include "program.h"
#include "road_world.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace VornKitTest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using PhoneTest::Program;

const std::string kTalkingApp = kBuild + "/platform/app/Vorn.app/Contents/MacOS/vorn-app";

class VornAppTalkRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    // No pane server of the person's: tasks start in Vorn's own terminals, where agents talk.
    for (const char* folder : {"/home/api", "/home/web"}) fs::create_directories(world.dir + folder);
    std::map<std::string, std::string> env(world.environment.begin(), world.environment.end());
    env["FIXTURE_RECORD"] = record();
    // Agents that work a moment on each prompt and ask nothing, so the asked one is soon free to be told.
    std::ofstream(world.dir + "/script.json") << R"({"loop": true, "steps": [
      {"screen": "idle", "until": "prompt"},
      {"screen": "working", "until": "300ms", "every_ms": 100},
      {"screen": "idle", "said": "Done.", "until": "prompt"}]})";
    env["FIXTURE_SCRIPT"] = world.dir + "/script.json";
    app.emplace(kTalkingApp, std::vector<std::string>{"--lines", "--poll", "0.2", "--undo", "0.2"}, env);
    // The service answers once the island has been read from its inbox.
    ASSERT_TRUE(app->until("island: ", 60s)) << app->shown();
  }

  std::string record() const { return world.dir + "/record"; }
  // The agent a task started, by its name in the app's line; asked again
  // while Vorn's own terminals are still being made ready.
  std::string started(const std::string& folder) {
    std::smatch agent;
    for (int tries = 0; tries < 60; ++tries) {
      app->say("task ~/" + folder + " look around");
      auto line = app->until(
          [](const std::string& l) { return l.starts_with("Started ") || l.starts_with("Not started"); }, 60s);
      if (line && std::regex_search(*line, agent, std::regex(R"(Started \S+ with (\S+)\.)"))) return agent[1];
      if (!line || line->find("Getting Vorn's terminals ready") == std::string::npos) return {};
      app->until("── Vorn: ", 5s);  // the inbox printed again: the banner changed
    }
    return {};
  }

  World world;
  std::optional<Program> app;
};

TEST_F(VornAppTalkRoad, AnAgentAskedOnThePersonsWordGetsTheQuestionInItsPane) {
  const auto asker = started("api");
  ASSERT_FALSE(asker.empty()) << app->shown();
  const auto asked = started("web");
  ASSERT_FALSE(asked.empty()) << app->shown();
  // Asked again until both are listed: the service knows an agent once its watcher has read it.
  ASSERT_TRUE(eventually(
      [&] {
        app->say("talk ask " + asker + " " + asked + " Which port does the dev server use?");
        return app
            ->until([](const std::string& line) { return line.starts_with("Asked ") || line.starts_with("Not asked"); },
                    30s)
            .value_or("")
            .starts_with("Asked " + asked + " (thread ");
      },
      kWithin))
      << app->shown();
  app->say("talk ask " + asker);
  EXPECT_TRUE(app->until(asker + " can ask " + asked + ".", 30s)) << app->shown();
  // The asked agent is told in its pane that a question waits for it, to read with its talk tool.
  EXPECT_TRUE(eventually(
      [&] { return readFile(record()).find("text A question from " + asker + " via Vorn") != std::string::npos; },
      kWithin))
      << readFile(record()) << app->shown();
  app->say("talk");
  EXPECT_TRUE(app->until(asker + " ↔ " + asked, 30s)) << app->shown();
}

}  // namespace
}  // namespace VornKitTest

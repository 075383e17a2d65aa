#include "scripted_server.h"
#include "supervisor_world.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <regex>

namespace VornKitTest {
namespace {

using VornShared::Json;
using VornSharedTest::ScriptedServer;

const char* kThreeTimes = "Vorn's service isn't running. It stopped three times in a minute.";

class CoreSupervisorTest : public ::testing::Test, public SupervisorWorld {};

TEST_F(CoreSupervisorTest, ALaunchHandsTheChildItsSecretArgumentsEnvironmentAndLog) {
  std::string folderPath = folder.path();
  environment["VORN_PROFILE"] = "inherited";
  auto exe = script("wendle",
                    "read line\n"
                    "printf '%s' \"$line\" > " +
                        folderPath +
                        "/secret\n"
                        "printf '%s\\n' \"$@\" > " +
                        folderPath +
                        "/args\n"
                        "env > " +
                        folderPath + "/env.part && mv " + folderPath + "/env.part " + folderPath +
                        "/env\n"
                        "echo logged\n"
                        "while read more; do :; done\n"
                        "echo ended > " +
                        folderPath + "/ended\n");
  make(exe, VornKit::spawnLauncher());
  start();
  ASSERT_TRUE(eventually([&] { return !folder.read("env").empty(); }));
  EXPECT_EQ(supervisor->state(), starting());
  EXPECT_TRUE(supervisor->ownsCore());

  auto secret = folder.read("secret");
  EXPECT_TRUE(std::regex_match(secret, std::regex("[0-9a-f]{64}"))) << secret;
  EXPECT_EQ(folder.read("args"), "serve\n");
  auto env = folder.read("env");
  EXPECT_NE(env.find("VORN_EXIT_WITH_APP=1\n"), std::string::npos);
  EXPECT_EQ(env.find("VORN_PROFILE"), std::string::npos) << "an app without a profile starts a service without one";
  std::string home = folderPath + "/home";
  EXPECT_NE(env.find("PATH=" + folderPath + "/config/wendle/bin:/usr/bin:/bin:" + home + "/.local/bin:" + home +
                     "/.grok/bin:/opt/homebrew/bin:/usr/local/bin\n"),
            std::string::npos)
      << env;
  EXPECT_TRUE(eventually([&] { return folder.read("logs/core.log") == "logged\n"; }));

  // The client now carries the same secret.
  ScriptedServer server(socketPath(), [](const Json& request, int) {
    return ScriptedServer::Reply{ScriptedServer::result(request, Json::object())};
  });
  ASSERT_TRUE(client->callRaw("setup.status"));
  EXPECT_EQ(server.requests().back().value("secret", ""), secret);

  // Letting go of the supervisor leaves the child to end with its standard input.
  supervisor.reset();
  EXPECT_TRUE(eventually([&] { return folder.read("ended") == "ended\n"; }));
}

TEST_F(CoreSupervisorTest, ABundledServiceRunsFromItsCopyInTheChildsDataFolder) {
  auto exe = script("Vorn.app/Contents/MacOS/wendle", "echo \"$0\" > " + folder.path() + "/ran\n");
  make(exe, VornKit::spawnLauncher());
  start();
  ASSERT_TRUE(eventually([&] { return !folder.read("ran").empty(); }));
  EXPECT_EQ(folder.read("ran"), folder.path() + "/config/wendle/bin/wendle\n");
}

TEST_F(CoreSupervisorTest, AServiceThatExitsAtOnceIsRestartedTwiceThenGivenUp) {
  auto exe = script("wendle", "echo started >> " + folder.path() + "/starts\nexit 3\n");
  make(exe, VornKit::spawnLauncher());
  auto starts = [&] { return folder.read("starts").size() / std::string("started\n").size(); };

  start();
  ASSERT_TRUE(becomes(restarting()));
  run(0.5);
  EXPECT_EQ(starts(), 1u) << "the first restart waits a second";
  run(0.5);
  ASSERT_TRUE(becomes(restarting()));
  run(1.5);
  EXPECT_EQ(starts(), 2u) << "the second waits two";
  run(0.5);
  ASSERT_TRUE(becomes(failed(kThreeTimes)));
  run(60);
  EXPECT_EQ(starts(), 3u);
  EXPECT_EQ(seen(),
            (std::vector<State>{starting(), restarting(), starting(), restarting(), starting(), failed(kThreeTimes)}));
}

TEST_F(CoreSupervisorTest, StopEndsTheChildAndTheTicks) {
  make(script("wendle", "while :; do sleep 1; done\n"), VornKit::spawnLauncher());
  start();
  ASSERT_TRUE(becomes(starting()));
  supervisor->stop();
  EXPECT_EQ(supervisor->state(), stopped());
  EXPECT_FALSE(supervisor->ownsCore());
  EXPECT_EQ(clock->pending(), 0u) << "no tick is left";
  run(30);
  EXPECT_EQ(supervisor->state(), stopped()) << "a hang or an exit after stop changes nothing";
}

TEST_F(CoreSupervisorTest, ALaunchThatCanNotHappenFails) {
  struct Case {
    const char* what;
    std::function<std::optional<std::filesystem::path>(SupervisorWorld&)> executable;
    bool random;
    std::string failure;
  };
  std::vector<Case> cases = {
      {"no executable", [](SupervisorWorld&) { return std::nullopt; }, true,
       "Vorn's service is missing from the app. Reinstall Vorn."},
      {"not executable", [](SupervisorWorld& w) { return w.folder.write("plain", "text"); }, true,
       "Vorn's service is missing from the app. Reinstall Vorn."},
      {"not a program",
       [](SupervisorWorld& w) {
         auto path = w.folder.write("garbage", "\x01\x02\x03\x04");
         ::chmod(path.c_str(), 0755);
         return path;
       },
       true, "Vorn's service couldn't be started: Exec format error"},
      {"no random bytes", [](SupervisorWorld& w) { return w.script("fine", "exit 0\n"); }, false,
       "Vorn's service couldn't be started: No random bytes could be had for its secret."},
  };
  for (const auto& each : cases) {
    SupervisorWorld world;
    auto noRandom = [](std::span<unsigned char>) { return false; };
    world.make(each.executable(world), VornKit::spawnLauncher(),
               each.random ? VornKit::CoreSupervisor::secureRandomBytes : std::function(noRandom));
    world.start();
    EXPECT_EQ(world.supervisor->state(), failed(each.failure)) << each.what;
    EXPECT_FALSE(world.supervisor->ownsCore()) << each.what;
  }
}

TEST_F(CoreSupervisorTest, AnswersKeepTheChildAliveAndSilenceEndsIt) {
  make(script("wendle", "exit 0\n"));
  start();
  for (int i = 0; i < 40; ++i) {
    run(0.5);
    supervisor->noteAnswer();
  }
  EXPECT_EQ(supervisor->state(), running(true));
  EXPECT_FALSE(launcher->child(0)->terminatedAt());

  run(10);
  EXPECT_FALSE(launcher->child(0)->terminatedAt()) << "ten seconds without an answer are allowed";
  run(0.5);
  ASSERT_TRUE(becomes(restarting()));
  EXPECT_FALSE(launcher->child(0)->killedAt()) << "it ended when asked";
  run(1);
  EXPECT_EQ(launcher->launches(), 2u);
  EXPECT_EQ(supervisor->state(), starting());
}

// Its own service answering, the supervisor has nothing to look at until
// the hang limit could have passed: its timer stays quiet till then, and
// each look puts the next one a limit after the last answer.
TEST_F(CoreSupervisorTest, WhileItsChildAnswersTheSupervisorWakesOnlyWhenTheHangLimitCouldHavePassed) {
  make(script("wendle", "exit 0\n"));
  start();
  const auto woken = clock->fired();
  for (int i = 0; i < 20; ++i) {
    run(0.5);
    supervisor->noteAnswer();
    supervisor->state();  // the answer noted before the clock moves on
  }
  EXPECT_EQ(clock->fired(), woken) << "ten seconds of answers need no look";
  run(0.5);
  EXPECT_EQ(clock->fired(), woken + 1) << "the first look, ten and a half seconds after the launch";
  run(9.5);
  EXPECT_EQ(clock->fired(), woken + 1) << "the next look comes a limit and a tick after the last answer";
  run(0.5);
  ASSERT_TRUE(becomes(restarting())) << "and finds the child hung";
  EXPECT_EQ(launcher->launches(), 1u);
}

// An answer counts from when it came, not from when the supervisor's queue
// got round to it: here the queue is held up telling the change to running
// while the next answer comes at 5 s.
TEST_F(CoreSupervisorTest, AnAnswerCountsFromWhenItCameThoughTheQueueWasBusy) {
  make(script("wendle", "exit 0\n"));
  struct Hold {
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    bool held = false;  // touched on the queue only
  };
  auto hold = std::make_shared<Hold>();
  supervisor->setOnChange([hold](const State& state) {
    if (state != running(true) || hold->held) return;
    hold->held = true;
    hold->entered.set_value();
    hold->released.wait();
  });
  start();
  supervisor->noteAnswer();
  hold->entered.get_future().wait();
  clock->advance(5);
  supervisor->noteAnswer();
  clock->advance(4);
  hold->release.set_value();

  run(6);
  EXPECT_EQ(supervisor->state(), running(true)) << "15 s: ten seconds since the answer at 5 s haven't passed";
  EXPECT_FALSE(launcher->child(0)->terminatedAt());
  run(1);
  EXPECT_TRUE(becomes(restarting())) << "16 s: the answer came at 5 s, though the queue was free only at 9 s";
}

TEST_F(CoreSupervisorTest, AHungChildThatIgnoresTheRequestIsKilledTwoSecondsLater) {
  launcher->ignoreTerm(true);
  make(script("wendle", "exit 0\n"));
  start();
  run(10.5);
  ASSERT_TRUE(becomes(restarting()));
  auto child = launcher->child(0);
  ASSERT_TRUE(child->terminatedAt() && child->killedAt());
  auto grace = std::chrono::duration<double>(*child->killedAt() - *child->terminatedAt()).count();
  EXPECT_GE(grace, 2.0);
  EXPECT_LT(grace, 2.1);
}

TEST_F(CoreSupervisorTest, AQuietChildIsNotEndedWhilePollingIsOffOrWhenItAnswersItsOwnCheck) {
  make(script("wendle", "exit 0\n"));
  start();
  supervisor->watchHangs(false);
  run(30);
  EXPECT_FALSE(launcher->child(0)->terminatedAt()) << "nobody polls, so nobody notes answers";
  supervisor->watchHangs(true);
  run(10);
  EXPECT_FALSE(launcher->child(0)->terminatedAt()) << "watching again counts from then";

  // The service answers this app over a connection of the supervisor's own.
  ScriptedServer server(socketPath(), [](const Json& request, int) {
    return ScriptedServer::Reply{ScriptedServer::result(request, Json::object())};
  });
  run(5);
  EXPECT_FALSE(launcher->child(0)->terminatedAt());
  EXPECT_EQ(supervisor->state(), running(true)) << "its answer counts as noted";
}

TEST_F(CoreSupervisorTest, ExitsMoreThanAMinuteApartNeverGiveUp) {
  make(script("wendle", "exit 0\n"));
  start();
  for (std::size_t exits = 1; exits <= 4; ++exits) {
    launcher->lastChild()->end();
    ASSERT_TRUE(becomes(restarting()));
    run(1);
    ASSERT_EQ(supervisor->state(), starting()) << "exit " << exits << " restarts after one second";
    for (int i = 0; i < 122; ++i) {
      run(0.5);
      supervisor->noteAnswer();
    }
  }
  EXPECT_EQ(launcher->launches(), 5u);
}

TEST_F(CoreSupervisorTest, AnAnswerBeforeTheRestartShowsRunningAndTheRestartStillHappens) {
  make(script("wendle", "exit 0\n"));
  start();
  launcher->lastChild()->end();
  ASSERT_TRUE(becomes(restarting()));
  supervisor->noteAnswer();
  EXPECT_EQ(supervisor->state(), running(false));
  run(1);
  EXPECT_EQ(launcher->launches(), 2u);
  EXPECT_EQ(supervisor->state(), starting());
}

TEST_F(CoreSupervisorTest, NoticesOfEarlierChildrenAndAfterStopAreIgnored) {
  make(script("wendle", "exit 0\n"));
  start();
  launcher->lastChild()->end();
  ASSERT_TRUE(becomes(restarting()));
  run(1);
  ASSERT_EQ(launcher->launches(), 2u);
  launcher->child(0)->reportEndAgain();
  supervisor->noteAnswer();
  EXPECT_EQ(supervisor->state(), running(true));

  supervisor->stop();
  launcher->child(1)->reportEndAgain();
  EXPECT_EQ(supervisor->state(), stopped());
}

TEST_F(CoreSupervisorTest, ARestartThatKeepsFailingReportsItOnceAndStartAgainWorksOnlyAfterAFailure) {
  make(script("wendle", "exit 0\n"));
  supervisor->startAgain();
  EXPECT_EQ(launcher->launches(), 0u) << "nothing to start again before a failure";
  start();
  launcher->lastChild()->end();
  ASSERT_TRUE(becomes(restarting()));
  launcher->failLaunches(true);
  run(5);
  auto failure = failed("Vorn's service couldn't be started: No such file or directory");
  EXPECT_EQ(supervisor->state(), failure);
  EXPECT_GE(launcher->launches(), 9u) << "the due restart is tried on every tick";
  auto reports = seen();
  EXPECT_EQ(std::count(reports.begin(), reports.end(), failure), 1);

  launcher->failLaunches(false);
  supervisor->startAgain();
  EXPECT_EQ(supervisor->state(), starting());
  supervisor->startAgain();
  run(0.5);
  EXPECT_EQ(supervisor->state(), starting()) << "only a failure is started again";
}

TEST_F(CoreSupervisorTest, AServiceAlreadyAnsweringIsAdoptedOrRefusedAndReplacedWhenItGoes) {
  auto server = std::make_unique<ScriptedServer>(socketPath(), [](const Json& request, int) {
    return ScriptedServer::Reply{ScriptedServer::result(request, Json::object())};
  });
  make(script("wendle", "exit 0\n"));
  start();
  EXPECT_EQ(supervisor->state(), running(false));
  EXPECT_FALSE(supervisor->ownsCore());
  run(3);
  EXPECT_EQ(launcher->launches(), 0u);
  server.reset();
  run(0.5);
  EXPECT_EQ(supervisor->state(), starting()) << "a service of its own replaces the one that went";
  EXPECT_TRUE(supervisor->ownsCore());

  SupervisorWorld other;
  ScriptedServer refusing(other.socketPath(), [](const Json& request, int) {
    return ScriptedServer::Reply{ScriptedServer::refusal(request, "not_allowed", "No.")};
  });
  other.make(other.script("wendle", "exit 0\n"));
  other.start();
  EXPECT_EQ(other.supervisor->state(),
            failed("Another copy of Vorn's service is running that this app didn't start. Quit it, or restart your "
                   "Mac, then open Vorn again."));
  EXPECT_EQ(other.launcher->launches(), 0u);
}

}  // namespace
}  // namespace VornKitTest

// Setting the cloud machine up from the app model: the stage shown and the
// run's times, "Di duver is ready." told once, the welcome's steps saved
// and read again by a new model, waiting folders sent one at a time once
// the machine is there, the first job, lapsed agents told once, and the
// key sign-in that never sends a blank key.
#include "cloud_model_world.h"
#include "vornkit/cloud/cloud_words.h"
#include "vornkit/cloud_kit/fake_cloud.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

using VornKit::CloudSetupRun;
using VornKit::CloudSetupStage;
using VornKit::CloudStatus;
using VornKit::CloudWelcome;
using Step = VornKit::CloudWelcome::Step;

std::optional<CloudStatus> decodedStatus(const Json& status) {
  auto decoded = VornShared::decode<CloudStatus>(status);
  if (!decoded) throw std::runtime_error("the test's status doesn't decode");
  return *decoded;
}

TEST(CloudSetupStageTest, TheStageOfAStatus) {
  struct Case {
    std::optional<Json> status;
    bool asking;
    CloudSetupStage stage;
  };
  const std::vector<Case> cases{
      {cloudStatus("ready"), true, CloudSetupStage::making},
      {std::nullopt, false, CloudSetupStage::making},
      {cloudStatus("ready"), false, CloudSetupStage::ready},
      {cloudStatus("asleep"), false, CloudSetupStage::ready},
      {cloudStatus("waking"), false, CloudSetupStage::ready},
      {cloudStatus("ready", false), false, CloudSetupStage::starting},
      {cloudStatus("not_paired", false), false, CloudSetupStage::starting},
      {cloudStatus("setting_up", false), false, CloudSetupStage::starting},
      {cloudStatus("unreachable", false), false, CloudSetupStage::making},
      {cloudStatus("none", false), false, CloudSetupStage::making},
  };
  for (const auto& c : cases) {
    auto status = c.status ? decodedStatus(*c.status) : std::nullopt;
    EXPECT_EQ(VornKit::CloudSetupStages::of(status, c.asking), c.stage) << (c.status ? c.status->dump() : "none");
  }
  EXPECT_EQ(VornKit::CloudSetupStages::made(2), CloudSetupStage::ready);
  EXPECT_FALSE(VornKit::CloudSetupStages::made(3));
  EXPECT_FALSE(VornKit::CloudSetupStages::made(-1));
  EXPECT_EQ(VornKit::words(CloudSetupStage::starting), "Starting it and pairing it with this Mac");
}

TEST(CloudSetupRunTest, ElapsedAndSlow) {
  VornShared::Date start{std::chrono::seconds(1'763'300'000)};
  CloudSetupRun run(start);
  EXPECT_TRUE(run.asking);
  auto at = [&](double s) {
    return start + std::chrono::duration_cast<VornShared::Date::duration>(std::chrono::duration<double>(s));
  };
  EXPECT_EQ(run.elapsed(at(75)), "1:15");
  EXPECT_EQ(run.elapsed(at(3600)), "60:00");
  EXPECT_EQ(run.elapsed(at(59.9)), "0:59");
  EXPECT_EQ(run.elapsed(at(-5)), "0:00");
  EXPECT_FALSE(run.slow(at(149.9)));
  EXPECT_TRUE(run.slow(at(150)));
}

class CloudSetupTest : public ::testing::Test, public CloudModelWorld {
 protected:
  CloudSetupTest() {
    status(cloudStatus("setting_up", false));
    service.answer("cloud.create", {{"state", "setting_up"}});
    service.answer("cloud.send", {{"transfer_id", "t1"}});
    service.answer("cloud.sign_in", Json::object());
    service.answer("cloud.sign_out", Json::object());
    service.answer("cloud.task_start", {{"task_id", "cloud:1"}});
    service.answer("task.list", {{"tasks", Json::array()}});
  }
  int toldReady() const {
    return static_cast<int>(std::count(announced.begin(), announced.end(), "Di duver is ready."));
  }
};

TEST_F(CloudSetupTest, NoRunShowsAStageOnlyWhileAMachineIsBeingMade) {
  EXPECT_FALSE(cloud().cloudSetupStage());
  readAs(cloudStatus("ready"));
  EXPECT_FALSE(cloud().cloudSetupStage());
  readAs(cloudStatus("setting_up", false));
  EXPECT_EQ(cloud().cloudSetupStage(), CloudSetupStage::starting);
}

TEST_F(CloudSetupTest, ARunGoesFromMakingToReadyAndTellsItOnce) {
  cloud().showWelcome(Step::job);
  auto now = clock->wall();
  cloud().setUpCloud(now);
  EXPECT_EQ(cloud().cloudSetupStage(), CloudSetupStage::making) << "while the create request is out";
  EXPECT_EQ(cloud().cloudWelcome.get(), CloudWelcome{}) << "a new machine starts a new welcome";
  main.drain();
  ASSERT_TRUE(cloud().cloudSetup.get());
  EXPECT_EQ(cloud().cloudSetup.get()->started, now);
  EXPECT_FALSE(cloud().cloudSetup.get()->asking);
  EXPECT_EQ(cloud().cloudSetupStage(), CloudSetupStage::starting);
  EXPECT_EQ(toldReady(), 0);

  clock->advance(80);
  readAs(cloudStatus("ready"));
  EXPECT_FALSE(cloud().cloudSetup.get());
  EXPECT_EQ(cloud().cloudReadyAt.get(), clock->wall());
  EXPECT_TRUE(cloud().cloudWelcome.get().started) << "the welcome begins";
  EXPECT_EQ(toldReady(), 1);
  read();
  EXPECT_EQ(toldReady(), 1);
}

TEST_F(CloudSetupTest, AMachineMadeElsewhereIsToldReadyWhenItPairs) {
  readAs(cloudStatus("not_paired", false));
  readAs(cloudStatus("asleep"));
  EXPECT_EQ(toldReady(), 1);
}

TEST_F(CloudSetupTest, ASecondSetUpWhileCreatingChangesNothing) {
  cloud().setUpCloud(clock->wall());
  auto run = cloud().cloudSetup.get();
  clock->advance(5);
  cloud().showWelcome(std::nullopt);
  cloud().setUpCloud(clock->wall());
  EXPECT_EQ(cloud().cloudSetup.get(), run);
  EXPECT_TRUE(cloud().cloudWelcome.get().started) << "the welcome is left alone too";
  main.drain();
  EXPECT_EQ(service.calls("cloud.create").size(), 1u);
}

TEST_F(CloudSetupTest, AFailedCreateKeepsItsTextInTheRunAndNoReadEndsIt) {
  service.refuse("cloud.create", "control_failed", "Vorn Cloud couldn't make Di duver. Try again.");
  cloud().setUpCloud(clock->wall());
  main.drain();
  ASSERT_TRUE(cloud().cloudSetup.get());
  EXPECT_EQ(cloud().cloudSetup.get()->failed, "Vorn Cloud couldn't make Di duver. Try again.");
  EXPECT_TRUE(cloud().cloudSetup.get()->asking);
  EXPECT_FALSE(cloud().cloudSetupStage());
  EXPECT_EQ(announced, std::vector<std::string>{"Vorn Cloud couldn't make Di duver. Try again."});
  readAs(cloudStatus("ready"));
  EXPECT_TRUE(cloud().cloudSetup.get()) << "a failed run stays until the next set-up";
  EXPECT_EQ(toldReady(), 0);
}

TEST_F(CloudSetupTest, ALapsedAgentIsToldOnceAndNeverAtTheFirstRead) {
  readAs(cloudStatus("ready", true, {{"agents", cloudAgents(false, true)}}));
  EXPECT_TRUE(announced.empty()) << "the first read tells no sign-out";
  EXPECT_EQ(cloud().cloudSignedOut(), std::set<std::string>{"claude"});
  read();
  EXPECT_TRUE(announced.empty()) << "still lapsed";

  readAs(cloudStatus("ready", true, {{"agents", cloudAgents(true)}}));
  EXPECT_TRUE(cloud().cloudWelcome.get().done.contains(Step::signIn)) << "a signed-in agent does the step";
  readAs(cloudStatus("ready", true, {{"agents", cloudAgents(false, true)}}));
  EXPECT_EQ(announced, std::vector<std::string>{VornKit::CloudWords::signedOut("claude")});
  read();
  EXPECT_EQ(announced.size(), 1u);

  readAs(cloudStatus("ready", true, {{"agents", Json::object()}}));
  readAs(cloudStatus("ready", true, {{"agents", cloudAgents(false, true)}}));
  EXPECT_EQ(announced.size(), 2u) << "a kind the last read didn't list counts as newly lapsed";
}

TEST_F(CloudSetupTest, TheWelcomesStepsAreSavedAndReadAgainByANewModel) {
  cloud().showWelcome(Step::signIn);
  cloud().welcomeForward();
  cloud().welcomeBack();
  cloud().welcomeForward();
  auto saved = cloud().cloudWelcome.get();
  EXPECT_EQ(saved.step, Step::job);
  EXPECT_TRUE(saved.pending());

  auto again = std::make_shared<VornKit::AppModel>(
      client, supervisor, 1.0, VornKit::seconds(5), VornKit::seconds(3),
      VornKit::AppModel::Surroundings{main, background, clock, defaults(), VornKit::Calendar("UTC")});
  EXPECT_EQ(again->cloudModel().cloudWelcome.get(), saved);

  cloud().skipWelcome();
  EXPECT_FALSE(cloud().cloudWelcome.get().pending());
  cloud().resetCloudWelcome();
  EXPECT_EQ(cloud().cloudWelcome.get(), CloudWelcome{});
}

TEST_F(CloudSetupTest, WaitingFoldersGoOneAtATimeInOrderOnceTheMachineIsThere) {
  cloud().bringOver({"/src/a", "/src/b", "/src/a"});
  main.drain();
  EXPECT_EQ(service.calls("cloud.send").size(), 2u) << "a queued folder goes even while the machine is made";
  auto sent = service.calls("cloud.send");
  EXPECT_EQ(sent[0]["paths"], Json::array({"/src/a"}));
  EXPECT_EQ(sent[1]["paths"], Json::array({"/src/b"}));
  EXPECT_EQ(sent[1]["then"], nullptr);
  EXPECT_EQ(cloud().cloudWelcome.get().sent, (std::vector<std::string>{"/src/a", "/src/b"}));
  EXPECT_TRUE(cloud().cloudWelcome.get().done.contains(Step::projects));
  EXPECT_TRUE(cloud().cloudFoldersWaiting().empty());
  EXPECT_FALSE(cloud().cloudBusy.get().contains("queue"));

  cloud().bringOver({"/src/a"});
  main.drain();
  EXPECT_EQ(service.calls("cloud.send").size(), 2u) << "a folder sent through the welcome isn't queued again";
}

TEST_F(CloudSetupTest, ThreeSendsGoingLeaveTheRestWaitingForALaterRead) {
  Json going{{"transfers",
              {cloudTransfer("t1", "uploading"), cloudTransfer("t2", "packing"), cloudTransfer("t3", "sealing")}}};
  readAs(cloudStatus("ready", true, going));
  cloud().bringOver({"/src/c", "/src/d"});
  main.drain();
  EXPECT_TRUE(service.calls("cloud.send").empty());
  EXPECT_EQ(cloud().cloudFoldersWaiting(), (std::vector<std::string>{"/src/c", "/src/d"}));

  going["transfers"][0]["phase"] = "done";
  readAs(cloudStatus("ready", true, going));
  auto sent = service.calls("cloud.send");
  ASSERT_EQ(sent.size(), 2u) << "the read that found room sent them";
  EXPECT_EQ(sent[0]["paths"], Json::array({"/src/c"}));
  EXPECT_EQ(sent[1]["paths"], Json::array({"/src/d"}));
}

TEST(CloudFolderSuggestionTest, AgentsFoldersThenTasksEachOnceNeverHomeRootOrTheMachines) {
  auto agent = [](const std::string& target, Json more) {
    Json e = entry(target);
    for (auto& [key, value] : more.items()) e[key] = value;
    return decoded(e);
  };
  auto task = [](const std::string& id, const std::string& folder) {
    VornShared::TaskRecap recap;
    recap.taskId = id;
    recap.folder = folder;
    return recap;
  };
  std::vector<VornShared::Entry> entries{
      agent("w1", {{"cwd", "/Users/ana/shop/"}}),
      agent("w2", {{"cwd", "/tmp/x"}, {"root", "/Users/ana/site"}, {"kind", "codex"}}),
      agent("w3", Json::object()),
      agent("cloud:1", {{"cwd", "/Users/ana/cloudy"}}),
      agent("w4", {{"cwd", "/Users/ana"}}),
      agent("w5", {{"cwd", "/"}}),
  };
  std::vector<VornShared::TaskRecap> tasks{task("t1", "/Users/ana/shop"), task("t2", "/workspace/shop/src"),
                                           task("cloud:3", "/Users/ana/elsewhere"), task("t4", "/workspace/"),
                                           task("t5", "/Users/ana/blog")};
  auto status = decodedStatus(cloudStatus(
      "ready", true, {{"projects", {{{"name", "site"}, {"origin", {{"mac_name", "Mac"}, {"path", "~/site"}}}}}}}));
  auto got = VornKit::CloudFolderSuggestion::from(entries, tasks, status, "/Users/ana", 6);
  using S = VornKit::CloudFolderSuggestion;
  EXPECT_EQ(got, (std::vector<S>{{"/Users/ana/shop", "Claude Code works here", false},
                                 {"/Users/ana/site", "Codex works here", true},
                                 {"/workspace", "A recent task", false},
                                 {"/Users/ana/blog", "A recent task", false}}));
  EXPECT_EQ(got[0].name(), "shop");
  EXPECT_EQ(VornKit::CloudFolderSuggestion::from(entries, tasks, status, "/Users/ana", 2).size(), 2u);
}

TEST_F(CloudSetupTest, AFailedSendEmptiesTheQueueAndIsToldOnce) {
  service.refuse("cloud.send", "not_paired", "This Mac isn't paired with Di duver yet.");
  cloud().bringOver({"/src/a", "/src/b"});
  main.drain();
  EXPECT_EQ(service.calls("cloud.send").size(), 1u);
  EXPECT_TRUE(cloud().cloudFoldersWaiting().empty());
  EXPECT_EQ(announced, std::vector<std::string>{"This Mac isn't paired with Di duver yet."});
  EXPECT_TRUE(cloud().cloudWelcome.get().sent.empty());
}

TEST_F(CloudSetupTest, TheFirstJobPlansTheProjectThereAndFinishesTheWelcome) {
  cloud().showWelcome(Step::job);
  std::optional<VornKit::CloudResult<std::string>> got;
  cloud().giveFirstJob("shop", "claude", "add a cart", [&](auto result) { got = result; });
  main.drain();
  ASSERT_TRUE(got && *got);
  EXPECT_EQ(**got, "Started Claude Code in shop on Di duver.");
  EXPECT_EQ(announced.back(), **got);
  auto started = service.calls("cloud.task_start");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0]["project"], "shop");
  EXPECT_EQ(started[0]["request"], "add a cart");
  EXPECT_TRUE(cloud().cloudWelcome.get().done.contains(Step::job));
  EXPECT_EQ(cloud().cloudWelcome.get().outcome, CloudWelcome::Outcome::finished);

  service.refuse("cloud.task_start", "not_paired", "This Mac isn't paired with Di duver yet.");
  cloud().resetCloudWelcome();
  cloud().giveFirstJob("shop", "claude", "add a cart", [&](auto result) { got = result; });
  main.drain();
  ASSERT_TRUE(got && !*got);
  EXPECT_EQ(cloud().cloudWelcome.get(), CloudWelcome{}) << "a failed job leaves the welcome";
}

TEST_F(CloudSetupTest, TheJobProjectsAreThoseThereThenThoseArriving) {
  EXPECT_TRUE(cloud().cloudJobProjects().empty());
  readAs(cloudStatus("ready", true,
                     {{"projects", {{{"name", "site"}}}},
                      {"transfers",
                       {cloudTransfer("t1", "uploading", "site"), cloudTransfer("t2", "uploading", "shop"),
                        cloudTransfer("t3", "packing", "blog", "to_mac"), cloudTransfer("t4", "done", "docs")}}}));
  using P = VornKit::CloudModel::JobProject;
  EXPECT_EQ(cloud().cloudJobProjects(), (std::vector<P>{{"site", false}, {"shop", true}}));
}

TEST_F(CloudSetupTest, AKeyIsSentTrimmedOnceAndABlankOneNever) {
  std::vector<bool> taken;
  cloud().cloudSaid.set("an old failure");
  cloud().signInWithKey("claude", " \n\t", [&](bool ok) { taken.push_back(ok); });
  EXPECT_EQ(cloud().cloudSaid.get(), "an old failure") << "a blank key touches nothing";
  cloud().signInWithKey("claude", "  sk-ant-1\n", [&](bool ok) { taken.push_back(ok); });
  cloud().signInWithKey("claude", "sk-ant-2", [&](bool ok) { taken.push_back(ok); });
  main.drain();
  EXPECT_EQ(taken, (std::vector<bool>{false, false, true})) << "the second was busy";
  auto sent = service.calls("cloud.sign_in");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["api_key"], "sk-ant-1");
  EXPECT_EQ(sent[0]["kind"], "claude");
  EXPECT_TRUE(cloud().cloudWelcome.get().done.contains(Step::signIn)) << "even before the welcome began";
  EXPECT_FALSE(cloud().cloudWelcome.get().started);

  service.refuse("cloud.sign_in", "bad_key", "That key wasn't accepted.");
  cloud().signInWithKey("codex", "sk-bad", [&](bool ok) { taken.push_back(ok); });
  main.drain();
  EXPECT_FALSE(taken.back());
  EXPECT_EQ(cloud().cloudSaid.get(), "That key wasn't accepted.");
}

TEST_F(CloudSetupTest, SigningOutSendsBothTextsUnchanged) {
  cloud().signOutCloud("codex", "account");
  main.drain();
  auto sent = service.calls("cloud.sign_out");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["kind"], "codex");
  EXPECT_EQ(sent[0]["what"], "account");
}

TEST_F(CloudSetupTest, TheSimulatedMachineIsMadeAndReadyWithOneNotice) {
  auto fake = std::make_shared<VornKit::FakeCloud>(VornKit::FakeCloud::fresh());
  cloud().cloudLink.set(fake);
  cloud().setUpCloud(clock->wall());
  main.drain();
  for (int i = 0; i < 20 && cloud().cloudSetup.get(); ++i) read();
  EXPECT_FALSE(cloud().cloudSetup.get());
  EXPECT_EQ(toldReady(), 1);
  for (int i = 0; i < 3; ++i) read();
  EXPECT_EQ(toldReady(), 1);
}

}  // namespace
}  // namespace VornKitTest

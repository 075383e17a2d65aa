// Moving tasks to the cloud machine and back: a planned task begun there
// (refused without a source or with its agent signed out), an inbox
// agent's task carried on there with and without stopping it here, a
// task's work brought back, and the transfers the model lists.
#include "cloud_model_world.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

using VornKit::CloudResult;
using VornKit::CloudSource;
using VornKit::TaskPlace;
using VornKit::TaskPlan;

Json cloudEntry(const std::string& target, Json more = Json::object()) {
  Json e = entry(target);
  for (auto& [key, value] : more.items()) e[key] = value;
  return e;
}

Json recap(const std::string& taskId, const std::string& agent, const std::string& folder) {
  return Json{{"task_id", taskId}, {"agent", agent}, {"folder", folder}, {"state", "done"},
              {"line", "Done"},    {"changed", 0},   {"undo", false}};
}

VornShared::TaskRecap decodedRecap(const Json& r) {
  auto got = VornShared::decode<VornShared::TaskRecap>(r);
  if (!got) throw std::runtime_error("the test's recap doesn't decode: " + got.error().description());
  return *got;
}

class CloudMovesTest : public ::testing::Test, public CloudModelWorld {
 protected:
  CloudMovesTest() {
    status(cloudStatus("ready"));
    service.answer("cloud.task_start", {{"task_id", "cloud:7"}});
    service.answer("cloud.send", {{"transfer_id", "t1"}});
    service.answer("cloud.continue", {{"transfer_id", "c1"}});
    service.answer("cloud.bring_back", {{"transfer_id", "b1"}});
    service.answer("task.list", {{"tasks", Json::array()}});
    service.answer("agent.interrupt", Json::object());
  }
  CloudResult<std::string> begun(const TaskPlan& plan) {
    std::optional<CloudResult<std::string>> got;
    cloud().beginInCloud(plan, [&](auto result) { got = std::move(result); });
    main.drain();
    if (!got) throw std::runtime_error("beginInCloud handed nothing back");
    return *got;
  }
  static TaskPlan plan(std::optional<CloudSource> source, const std::string& kind = "claude") {
    return TaskPlan{.prompt = "fix the tests", .agentKind = kind, .place = TaskPlace::cloud, .cloudSource = source};
  }
};

TEST(CloudEntryTest, TheProjectOfACloudAgent) {
  struct Case {
    Json entry;
    std::optional<std::string> project;
  };
  const std::vector<Case> cases{
      {cloudEntry("cloud:1", {{"cwd", "/workspace/site/src"}}), "site"},
      {cloudEntry("cloud:1", {{"cwd", "/tmp/site"}}), std::nullopt},
      {cloudEntry("cloud:1", {{"cwd", "/workspace/"}}), std::nullopt},
      {cloudEntry("cloud:1", {{"cwd", "/workspace/site"}, {"project", "shop"}}), "shop"},
      {cloudEntry("yours:1", {{"cwd", "/workspace/site"}}), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(VornKit::CloudIDs::cloudProject(decoded(c.entry)), c.project) << c.entry;
}

TEST_F(CloudMovesTest, APlanWithoutASourceOrWithItsAgentSignedOutIsRefusedBeforeAnyCall) {
  auto none = begun(plan(std::nullopt));
  ASSERT_FALSE(none);
  EXPECT_EQ(VornKit::description(none.error()), "Pick a project on Di duver, or send a folder.");

  readAs(cloudStatus("ready", true, {{"agents", cloudAgents(false)}}));
  auto out = begun(plan(CloudSource{CloudSource::project{"site"}}));
  ASSERT_FALSE(out);
  EXPECT_EQ(VornKit::description(out.error()), "Sign Claude Code in on Di duver first, in Settings › Vorn Cloud.");
  EXPECT_TRUE(cloudMethods().empty());
  EXPECT_FALSE(cloud().cloudSaid.get());
}

TEST_F(CloudMovesTest, AKindTheMachineDoesntListOrNoStatusAtAllGoesOn) {
  EXPECT_TRUE(begun(plan(CloudSource{CloudSource::project{"site"}}, "codex"))) << "no status held";
  readAs(cloudStatus("ready", true, {{"agents", {{"claude", {{"signed_in", true}}}}}}));
  EXPECT_TRUE(begun(plan(CloudSource{CloudSource::project{"site"}}, "codex")));
  EXPECT_EQ(service.calls("cloud.task_start").size(), 2u);
}

TEST_F(CloudMovesTest, AProjectThereStartsTheTaskThenReadsTheTasksAndTheStatus) {
  auto out = begun(plan(CloudSource{CloudSource::project{"site"}}));
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "Started Claude Code in site on Di duver.");
  auto sent = service.calls("cloud.task_start");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["project"], "site");
  EXPECT_EQ(sent[0]["kind"], "claude");
  EXPECT_EQ(sent[0]["request"], "fix the tests");
  auto methods = service.methods();
  EXPECT_EQ(std::vector<std::string>(methods.end() - 3, methods.end()),
            (std::vector<std::string>{"cloud.task_start", "task.list", "cloud.status"}));
  EXPECT_TRUE(model->tasksModel().taskWatcher.get()) << "the tasks are watched";
}

TEST_F(CloudMovesTest, AFolderIsSentWithTheAgentToStartOnceItLands) {
  auto out = begun(plan(CloudSource{CloudSource::folder{"/src/site"}}, "codex"));
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "Sending site to Di duver. Codex starts there once it lands.");
  auto sent = service.calls("cloud.send");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["paths"], Json::array({"/src/site"}));
  EXPECT_EQ(sent[0]["then"], (Json{{"start", {{"kind", "codex"}, {"request", "fix the tests"}}}}));
  EXPECT_EQ(reads(), 1u);
}

TEST_F(CloudMovesTest, AFailedStartIsHandedOnWithoutARead) {
  service.refuse("cloud.send", "not_paired", "This Mac isn't paired with Di duver yet.");
  auto out = begun(plan(CloudSource{CloudSource::folder{"/src/site"}}));
  ASSERT_FALSE(out);
  EXPECT_EQ(VornKit::description(out.error()), "This Mac isn't paired with Di duver yet.");
  EXPECT_EQ(reads(), 0u);
  EXPECT_FALSE(cloud().cloudSaid.get());
}

TEST_F(CloudMovesTest, TheMacsAgentOfATaskSkipsCloudAgents) {
  list(Json::array({entry("cloud:w1"), entry("w1"), entry("w2")}));
  EXPECT_EQ(cloud().agent(decodedRecap(recap("t1", "w2", "/src")))->target, "w2");
  EXPECT_FALSE(cloud().agent(decodedRecap(recap("t1", "cloud:w1", "/src"))));
  EXPECT_FALSE(cloud().agent(decodedRecap(recap("t1", "w9", "/src"))));
}

TEST_F(CloudMovesTest, ContinuingStopsTheAgentHereOnlyWhenAskedAndAfterTheMachineTookIt) {
  auto agent = decoded(cloudEntry("w1", {{"cwd", "/src/site"}, {"title", "Fix the tests"}}));
  std::optional<std::string> id;
  cloud().continueInCloud(agent, false, [&](auto got) { id = got; });
  main.drain();
  EXPECT_EQ(id, "c1");
  EXPECT_TRUE(service.calls("agent.interrupt").empty());
  EXPECT_EQ(announced.back(), "Sending site to Di duver. The task carries on there once it lands.");
  auto sent = service.calls("cloud.continue");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["target"], "w1");
  EXPECT_EQ(sent[0]["folder"], "/src/site");

  service.refuse("agent.interrupt", "no_such_agent", "That agent isn't there any more.");
  cloud().continueInCloud(agent, true, [&](auto got) { id = got; });
  main.drain();
  EXPECT_EQ(id, "c1");
  EXPECT_EQ(service.calls("agent.interrupt"), (std::vector<Json>{Json{{"target", "w1"}}}));
  EXPECT_EQ(announced.back(), "Sending site to Di duver. The task carries on there once it lands, and stops here.")
      << "a failed interruption changes nothing";
}

TEST_F(CloudMovesTest, ASecondContinueForTheSameAgentReturnsNoneAndAFailureIsToldAgain) {
  auto agent = decoded(cloudEntry("w1", {{"cwd", "/src/site"}}));
  std::vector<std::optional<std::string>> ids;
  cloud().continueInCloud(agent, true, [&](auto got) { ids.push_back(got); });
  cloud().continueInCloud(agent, true, [&](auto got) { ids.push_back(got); });
  EXPECT_EQ(ids, std::vector<std::optional<std::string>>{std::nullopt});
  main.drain();
  EXPECT_EQ(service.calls("cloud.continue").size(), 1u);

  service.refuse("cloud.continue", "no_such_folder", "The folder it came from isn't there any more.");
  cloud().continueInCloud(agent, true, [&](auto got) { ids.push_back(got); });
  main.drain();
  EXPECT_EQ(ids.back(), std::nullopt);
  auto said = std::count(announced.begin(), announced.end(), "The folder it came from isn't there any more.");
  EXPECT_EQ(said, 2) << "announced by the runner, then shown as a notice";
  EXPECT_TRUE(service.calls("agent.interrupt").size() == 1u) << "only the first continue stopped the agent";
}

TEST_F(CloudMovesTest, BringingBackATaskUsesItsIdWithoutThePrefix) {
  struct Case {
    Json recap;
    std::optional<Json> taskId;
  };
  const std::vector<Case> cases{
      {recap("cloud:42", "cloud:w1", "/workspace/site"), Json("42")},
      {recap("7", "cloud:w1", "/workspace/site/src"), Json("7")},
      {recap("8", "w1", "/src/site"), std::nullopt},
  };
  for (const auto& c : cases) {
    auto before = service.calls("cloud.bring_back").size();
    std::optional<std::string> id = "unset";
    cloud().bringBack(decodedRecap(c.recap), [&](auto got) { id = got; });
    main.drain();
    auto sent = service.calls("cloud.bring_back");
    if (!c.taskId) {
      EXPECT_EQ(sent.size(), before) << c.recap;
      EXPECT_EQ(id, std::nullopt);
      continue;
    }
    ASSERT_EQ(sent.size(), before + 1) << c.recap;
    EXPECT_EQ(sent.back()["project"], "site");
    EXPECT_EQ(sent.back()["task_id"], *c.taskId);
    EXPECT_FALSE(sent.back().contains("mark_id"));
    EXPECT_EQ(id, "b1");
    EXPECT_EQ(announced.back(), "Bringing site back to this Mac.");
  }
}

TEST_F(CloudMovesTest, TheTransfersListedAndTheLatestOfAProject) {
  EXPECT_TRUE(cloud().cloudTransfers().empty());
  EXPECT_FALSE(cloud().transfer("site"));
  readAs(cloudStatus(
      "ready", true,
      {{"transfers",
        {cloudTransfer("a", "done"), cloudTransfer("b", "uploading", "shop"), cloudTransfer("c", "failed")}}}));
  ASSERT_EQ(cloud().cloudTransfers().size(), 1u);
  EXPECT_EQ(cloud().cloudTransfers()[0].transferId, "b");
  EXPECT_EQ(cloud().transfer("site")->transferId, "c");
  EXPECT_FALSE(cloud().transfer("blog"));
}

}  // namespace
}  // namespace VornKitTest

// A split goal started through the request, against our own pane server
// with a fixture agent as Claude Code: each part's task starts in its own
// worktree and its agent gets the part's words; dismissing keeps the
// worktrees the agents still work in, and ends the agents whose work is
// over before their worktrees go.
#include <gtest/gtest.h>

#include "conductor/conductor.h"
#include "panex/verbs.h"
#include "support/scripted_launcher.h"
#include "support/own_terminals.h"
#include "task/task.h"

namespace {

using launch_test::eventually;
using namespace std::chrono_literals;
using Json = nlohmann::json;

struct ConductorRoad : ::testing::Test, panex_test::OwnTerminals {
  std::filesystem::path project = home.work() / "shop";

  void SetUp() override {
    start();
    std::filesystem::create_directories(project);
    auto made = process::run({.program = "sh",
                              .args = {"-c",
                                       "git init -q && echo hi > README.md && git add README.md && "
                                       "git -c user.name=T -c user.email=t@example.invalid commit -qm first"},
                              .cwd = project.string()});
    ASSERT_TRUE(made && made->success());
  }
  ~ConductorRoad() override {
    for (const auto& id : task::ids()) task::forget(id);
  }
  // A run of two Claude Code parts in the project, by their words.
  Json started(const std::string& goal, const std::string& first, const std::string& second) {
    Json parts = Json::array();
    for (const auto& words : {first, second})
      parts.push_back({{"kind", "claude"}, {"folder", project.string()}, {"instruction", words}});
    return call("conductor.start", {{"goal", goal}, {"parts", parts}});
  }
  // The names of the agents running in our own terminals.
  std::vector<std::string> running() {
    std::vector<std::string> names;
    for (const auto& agent : panex::list_agents(home.own()).value_or(std::vector<panex::Agent>{}))
      if (agent.name) names.push_back(*agent.name);
    return names;
  }
  Json call(std::string_view method, const Json& params) {
    auto out = service.dispatch(method, params);
    EXPECT_TRUE(out) << method << ": " << out.error().message;
    return out ? *out : Json();
  }
};

TEST_F(ConductorRoad, EachPartsAgentStartsInItsWorktreeWithItsWords) {
  Json view = started("Paint the shop", "paint the header", "paint the footer");
  ASSERT_EQ(view["parts"].size(), 2u) << view;
  for (const auto& shown : view["parts"]) {
    EXPECT_EQ(shown["state"], "working") << shown;
    EXPECT_TRUE(shown.contains("task_id")) << shown;
    EXPECT_TRUE(std::filesystem::is_directory(shown["tree"].get<std::string>())) << shown;
    auto record = task::find(shown["task_id"].get<std::string>());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->folder, shown["tree"].get<std::string>());
  }
  for (const char* words : {"text paint the header\n", "text paint the footer\n"})
    EXPECT_TRUE(eventually([&] { return home.recorded().find(words) != std::string::npos; }, 30s)) << home.recorded();
  EXPECT_EQ(call("conductor.list", Json::object())["runs"][0]["run_id"], view["run_id"]);

  Json dismissed = call("conductor.dismiss", {{"run_id", view["run_id"]}});
  EXPECT_EQ(dismissed, (Json{{"removed", 0}, {"kept", {view["parts"][0]["tree"], view["parts"][1]["tree"]}}}));
  EXPECT_TRUE(task::find(view["parts"][0]["task_id"].get<std::string>())) << "a working part's task goes on";
}

TEST_F(ConductorRoad, DismissingARunWhosePartsFinishedEndsTheirAgents) {
  Json view = started("Paint the entrance", "paint the door", "paint the gate");
  ASSERT_EQ(view["parts"].size(), 2u) << view;
  const std::vector<std::string> agents{view["parts"][0]["agent"], view["parts"][1]["agent"]};
  auto listed = [&](const std::string& name) {
    auto names = running();
    return std::ranges::find(names, name) != names.end();
  };
  for (const auto& name : agents) ASSERT_TRUE(eventually([&] { return listed(name); }, 30s)) << name;
  // Both parts finished: their agents sit idle in their worktrees.
  auto run = conductor::find(view["run_id"].get<std::string>());
  ASSERT_TRUE(run);
  for (auto& done : run->parts) done.stage = conductor::Stage{conductor::Stage::Done};
  {
    std::lock_guard busy(conductor::BUSY);
    conductor::put(*run);
  }

  Json dismissed = call("conductor.dismiss", {{"run_id", view["run_id"]}});
  EXPECT_EQ(dismissed, (Json{{"removed", 2}, {"kept", Json::array()}}));
  for (const auto& name : agents) EXPECT_TRUE(eventually([&] { return !listed(name); }, 30s)) << name;
  for (const auto& shown : view["parts"]) EXPECT_FALSE(std::filesystem::exists(shown["tree"].get<std::string>()));
}

}  // namespace

/*
 * Checks how a task plan is built, changed and put into words. A plan comes from a planned reply,
 * from a route, or from a starter and the words typed for it; building from a reply or a route may
 * add notes to the prompt about the item or file in view. change() then edits folder, kind and
 * model together, because a new value for one can make others stale. Titles and destination lines
 * are worked out from the current fields, so the tests alter a field and ask again, with a
 * language bundle in place for the sentences.
 */
#include "vornkit/tasks/task_plan.h"

#include "language_bundle.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

using VornKit::Starter;
using VornKit::TaskPlan;
using VornKit::This;
using VornShared::TaskPlanned;
using VornShared::TaskRoute;

// Gives the fields distinct, non-default values, so one that is not carried over into the plan
// shows up in a comparison. The folder is left to the caller because the notes depend on it.
TaskPlanned planned(std::optional<std::string> folder) {
  TaskPlanned out;
  out.folder = std::move(folder);
  out.why = "this";
  out.agentKind = "codex";
  out.model = "m1";
  out.agent = TaskPlanned::Agent{"ready", "Goes to site.", "w3", "Goes to w3."};
  out.startWithoutAsking = true;
  out.folders = {{"/src/site", "this"}};
  out.note = "A note.";
  return out;
}

class TaskPlanTest : public ::testing::Test {
 protected:
  VornSharedTest::LanguageBundle english = VornSharedTest::LanguageBundle::english();
};

TEST_F(TaskPlanTest, NotesAboutThis) {
  struct Case {
    std::optional<std::string> folder;
    // An item earns a note only when it lies directly in the plan's folder. The folder itself,
    // something under /src/other and a file one level down in lib add nothing.
    std::optional<This> item;
    // A file is noted in every row that has one: relative to the folder when inside it, at any
    // depth, and with its full path otherwise. /src/sitemap/b.c begins with the text /src/site but
    // is not inside that folder, so a plain prefix test would wrongly shorten it.
    std::optional<std::string> file;
    std::string prompt;
  } cases[] = {
      {"/src/site", This{"/src/site", true}, std::nullopt, "fix"},
      {"/src/site", This{"/src/other/a.txt", false}, std::nullopt, "fix"},
      {"/src/site", This{"/src/site/a.txt", false}, std::nullopt, "fix\n\n(This: a.txt)"},
      {"/src/site", This{"/src/site/lib/a.txt", false}, std::nullopt, "fix"},
      {"/src/site", std::nullopt, "/src/site/lib/b.c", "fix\n\n(This: lib/b.c)"},
      {"/src/site", std::nullopt, "/src/sitemap/b.c", "fix\n\n(This: /src/sitemap/b.c)"},
      {std::nullopt, std::nullopt, "/src/site/b.c", "fix\n\n(This: /src/site/b.c)"},
      {"/src/site", This{"/src/site/a.txt", false}, "/src/site/b.c", "fix\n\n(This: a.txt)\n\n(This: b.c)"},
  };
  for (const auto& c : cases) {
    auto plan = TaskPlan::from("fix", planned(c.folder), c.item, c.file);
    EXPECT_EQ(plan.prompt, c.prompt) << c.folder.value_or("-") << " " << c.file.value_or("-");
  }
  TaskRoute route{"model", "/src/site", "claude", "r", {}, "n"};
  EXPECT_EQ(TaskPlan::from("fix", route, This{"/src/site/a.txt", false}).prompt, "fix\n\n(This: a.txt)");
}

TEST_F(TaskPlanTest, FromPlannedAndFromRoute) {
  auto plan = TaskPlan::from("fix", planned("/src/site"), std::nullopt, std::nullopt);
  EXPECT_EQ(plan, (TaskPlan{.prompt = "fix",
                            .folder = "/src/site",
                            .agentKind = "codex",
                            .folders = {{"/src/site", "this"}},
                            .note = "A note.",
                            .agent = TaskPlanned::Agent{"ready", "Goes to site.", "w3", "Goes to w3."},
                            .model = "m1",
                            .startWithoutAsking = true}));
  // The mode is matched exactly. Only model shows the route's reason; Model with a capital is
  // treated like manual and shows the note.
  for (auto [mode, note] : {std::pair{"model", "the reason"}, {"manual", "the note"}, {"Model", "the note"}}) {
    TaskRoute route{mode, "/f", "grok", "the reason", {}, "the note"};
    auto routed = TaskPlan::from("go", route, std::nullopt);
    EXPECT_EQ(routed.note, note) << mode;
    // A route says nothing about a waiting agent or a model, so these stay unset and the plan
    // can't start without asking.
    EXPECT_FALSE(routed.agent || routed.model || routed.reuse || routed.startWithoutAsking);
  }
}

TEST_F(TaskPlanTest, Change) {
  auto plan = TaskPlan::from("fix", planned("/src/site"), std::nullopt, std::nullopt);
  // Switched on first so that the changes below can be seen to switch it off.
  plan.reuse = true;
  auto same = plan;
  // The model argument is an optional within an optional: left out it means no request about the
  // model, a string sets it, and an empty inner value clears it.
  same.change("/src/site", "codex", std::optional<std::string>("m1"));
  EXPECT_EQ(same, plan) << "the values already set change nothing";

  auto onlyModel = plan;
  onlyModel.change(std::nullopt, std::nullopt, std::optional<std::string>("m2"));
  EXPECT_EQ(onlyModel.model, "m2");
  // The agent was reported for the old choice of model, so it is dropped, and with it the option
  // of giving the task to an idle one.
  EXPECT_FALSE(onlyModel.agent);
  EXPECT_FALSE(onlyModel.givesToIdle());

  auto kind = plan;
  kind.change(std::nullopt, "grok");
  EXPECT_EQ(kind.model, std::nullopt) << "a new kind clears the model";
  auto kindAndModel = plan;
  kindAndModel.change(std::nullopt, "grok", std::optional<std::string>("g1"));
  EXPECT_EQ(kindAndModel.model, "g1");

  auto cleared = plan;
  // in_place makes the outer optional hold an empty inner one, which asks for the model to be
  // cleared. A plain nullopt would leave m1 as it is.
  cleared.change(std::nullopt, std::nullopt, std::optional<std::optional<std::string>>(std::in_place));
  EXPECT_EQ(cleared.model, std::nullopt);
  EXPECT_FALSE(cleared.agent);
  auto folder = plan;
  folder.change("/src/other", std::nullopt);
  EXPECT_EQ(folder.folder, "/src/other");
  // Models belong to a kind and not to a folder, so m1 survives a new folder while reuse does not.
  EXPECT_EQ(folder.model, "m1");
  EXPECT_FALSE(folder.reuse);
}

TEST_F(TaskPlanTest, DerivedValues) {
  auto plan = TaskPlan::from("fix", planned("/home/me/site"), std::nullopt, std::nullopt);
  plan.models = {{"codex", {{"m1", "Model One"}}}, {"grok", {{"g1", "G"}}}};
  EXPECT_EQ(plan.modelName(), "Model One");
  // m9 is not in the list for codex, so its id stands in for a name.
  plan.model = "m9";
  EXPECT_EQ(plan.modelName(), "m9");
  plan.model.reset();
  EXPECT_EQ(plan.modelName(), std::nullopt);
  EXPECT_EQ(plan.idleAgent(), "w3");
  EXPECT_FALSE(plan.givesToIdle());
  EXPECT_EQ(plan.goesTo(), "Goes to site.");
  // An idle agent is offered but not used until reuse is set, and only then does the line change
  // from site to w3.
  plan.reuse = true;
  EXPECT_TRUE(plan.givesToIdle());
  EXPECT_EQ(plan.goesTo(), "Goes to w3.");
  // Without a line of its own for the idle agent, the general line is used again.
  plan.agent->idleLine.reset();
  EXPECT_EQ(plan.goesTo(), "Goes to site.");
  plan.place = VornKit::TaskPlace::cloud;
  EXPECT_EQ(plan.goesTo(), std::nullopt);
  plan.place = VornKit::TaskPlace::mac;
  // models has no entry for vibe, which gives an empty list and no error.
  plan.agentKind = "vibe";
  EXPECT_TRUE(plan.kindModels().empty());
  EXPECT_EQ(plan.title("/home/me"), "~/site with Mistral Vibe");
  // /home/m is the start of the text /home/me/site but not a folder above it, so the path is not
  // shortened.
  EXPECT_EQ(plan.title("/home/m"), "/home/me/site with Mistral Vibe");
  plan.folder.reset();
  EXPECT_EQ(plan.title("/home/me"), "Pick a folder for Mistral Vibe");
  EXPECT_EQ(plan.goesTo(), std::nullopt);
}

TEST_F(TaskPlanTest, FrenchTitle) {
  // Set up after the fixture's English bundle, and the one in force for the rest of this test.
  VornSharedTest::LanguageBundle french = VornSharedTest::LanguageBundle::french(
      {{"%@ with %@", "%@ avec %@"}, {"Pick a folder for %@", "Choisissez un dossier pour %@"}});
  TaskPlan plan{.prompt = "p", .folder = "/home/me", .agentKind = "claude"};
  // A folder equal to the home folder becomes a bare ~ with no slash.
  EXPECT_EQ(plan.title("/home/me"), "~ avec Claude Code");
  plan.folder.reset();
  EXPECT_EQ(plan.title("/home/me"), "Choisissez un dossier pour Claude Code");
}

TEST_F(TaskPlanTest, Starters) {
  std::vector<std::string_view> ids;
  for (const auto& starter : Starter::allCases()) ids.push_back(starter.id());
  // The order is part of what is checked, and ids are matched with their exact case.
  EXPECT_EQ(ids, (std::vector<std::string_view>{"fix-tests", "feature", "explain", "review"}));
  EXPECT_EQ(Starter::made("explain"), Starter{Starter::Case::explain});
  EXPECT_EQ(Starter::made("Explain"), std::nullopt);
  EXPECT_EQ(Starter::made(""), std::nullopt);
}

TEST_F(TaskPlanTest, StarterPlans) {
  auto feature = *Starter::made("feature");
  // This starter needs words of its own, and white space doesn't count as words. An empty folder
  // is refused like an absent one.
  EXPECT_EQ(feature.plan("  \n ", "/src/site"), std::nullopt);
  EXPECT_EQ(feature.plan("dark mode", std::nullopt), std::nullopt);
  EXPECT_EQ(feature.plan("dark mode", ""), std::nullopt);
  auto added = feature.plan("\n dark mode switch \n", "/src/site");
  ASSERT_TRUE(added);
  EXPECT_EQ(added->prompt, feature.prompt() + "\n\ndark mode switch");
  // The prompt is copied from the result, as it was checked just above. This compares the
  // remaining fields, which keep their defaults apart from folder and kind.
  EXPECT_EQ(*added, (TaskPlan{.prompt = added->prompt, .folder = "/src/site", .agentKind = "claude"}));
  // These three work without typed words, so blank input still gives a plan.
  for (const auto& starter : {*Starter::made("fix-tests"), *Starter::made("explain"), *Starter::made("review")}) {
    auto plan = starter.plan("   ", "/src/site");
    ASSERT_TRUE(plan) << starter.id();
    EXPECT_EQ(plan->prompt, starter.prompt()) << "the bare prompt, no trailing newlines";
  }
  EXPECT_TRUE(Starter::made("review")->prompt().starts_with("Review my uncommitted changes"));
  EXPECT_EQ(Starter::made("explain")->title(), "Explain this project");
  EXPECT_EQ(Starter::made("review")->symbol(), "eye");
}

}  // namespace
}  // namespace VornKitTest

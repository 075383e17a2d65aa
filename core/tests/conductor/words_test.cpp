// The conductor's text rules, the rules of waits and the view of a run.
#include <gtest/gtest.h>

#include "conductor/conductor.h"

namespace conductor {
namespace {

using Json = nlohmann::json;

TEST(Slug, FoldsSplitsKeepsThreeWordsAndCuts) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"Add dark mode to the settings page", "add-dark-mode"},
      {"Éditer l'écran", "editer-l-ecran"},
      {"Fix the Login page quickly", "fix-the-login"},
      {"!!!", "goal"},
      {"", "goal"},
      {"Ça Ñu Ü", "ca-nu-u"},
      {"Ãb ßc", "b-c"},  // unfolded letters part words
      {"abcdefghijklmnopqrstuvwxyz abcdefgh", "abcdefghijklmnopqrstuvwxyz-abcde"},
      {"abcdefghijklmnopqrstuvwxyzabcde fgh", "abcdefghijklmnopqrstuvwxyzabcde"},  // cut at the dash
      {"Login Fix", "login-fix"},
  };
  for (const auto& [text, slugged] : cases) EXPECT_EQ(slug(text), slugged) << text;
}

TEST(Clip, KeepsEightyAndEndsLongerWithAnEllipsis) {
  EXPECT_EQ(clip(std::string(80, 'a'), 80), std::string(80, 'a'));
  EXPECT_EQ(clip(std::string(81, 'a'), 80), std::string(79, 'a') + "…");
  EXPECT_EQ(clip("ééé", 2), "é…");
}

TEST(Numbers, JoinsWithCommasAndAnd) {
  EXPECT_EQ(numbers({}), "");
  EXPECT_EQ(numbers({3}), "3");
  EXPECT_EQ(numbers({1, 2}), "1 and 2");
  EXPECT_EQ(numbers({1, 2, 4}), "1, 2 and 4");
}

TEST(WithoutControls, DropsControlCharactersAndKeepsText) {
  EXPECT_EQ(without_controls("a\x1b[31mb\rc\n\x7f\u0085é"), "a[31mbcé");
}

std::vector<PartPlan> waiting(const std::vector<std::vector<uint64_t>>& afters) {
  std::vector<PartPlan> plans;
  for (const auto& after : afters) plans.push_back({.kind = "claude", .folder = "/f", .after = after});
  return plans;
}

TEST(Waits, FollowChainsAndFindLoops) {
  auto chain = waiting({{}, {1}, {2}});
  EXPECT_TRUE(waits_for(chain, 2, 0));
  EXPECT_FALSE(waits_for(chain, 0, 2));
  EXPECT_EQ(waits_in_a_loop(chain), std::nullopt);
  EXPECT_EQ(waits_in_a_loop(waiting({{2}, {1}, {1}})), (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(waits_in_a_loop(waiting({{}, {3}, {2}, {1}})), (std::vector<std::uint32_t>{2, 3}));
  EXPECT_EQ(waits_in_a_loop(waiting({{}, {}})), std::nullopt);
}

Part part(Stage::Is is, std::vector<uint64_t> after = {}) {
  Part p{.plan = {.title = "T", .kind = "codex", .folder = "/f", .instruction = "do", .after = after}};
  p.stage.is = is;
  return p;
}

TEST(View, ShowsEachStageAndCountsHeldAsWaiting) {
  conductor::Run run{.run_id = "c1-1", .goal = "Goal", .name = "goal", .started = 1};
  run.parts = {part(Stage::Working), part(Stage::Working), part(Stage::Done),
               part(Stage::Failed),  part(Stage::Held),    part(Stage::Waiting, {4, 3})};
  run.parts[1].recap = task::Recap{.state = task::State::needs_you, .line = "Asks.", .changed = 3};
  run.parts[3].stage.sentence = "It stopped.";
  run.parts[4].stage.files = {"a.txt"};
  auto shown = view(run);
  std::vector<std::pair<std::string, std::string>> states;
  for (const auto& p : shown["parts"]) states.emplace_back(p["state"], p["line"]);
  EXPECT_EQ(states, (std::vector<std::pair<std::string, std::string>>{{"working", "Starting…"},
                                                                      {"needs_you", "Asks."},
                                                                      {"done", "Done."},
                                                                      {"failed", "It stopped."},
                                                                      {"held", ""},
                                                                      {"waiting", ""}}));
  EXPECT_EQ(shown["counts"], (Json{{"waiting", 2}, {"working", 1}, {"needs_you", 1}, {"done", 1}, {"failed", 1}}));
  EXPECT_EQ(shown["state"], "running");
  EXPECT_EQ(shown["changed"], 3);
  EXPECT_EQ(shown["parts"][4]["conflict"], Json::array({"a.txt"}));
  EXPECT_FALSE(shown["parts"][0].contains("conflict"));
  EXPECT_EQ(shown["parts"][5]["waits_for"], Json::array({4}));
  EXPECT_EQ(shown["parts"][5]["blocked"], true);
  EXPECT_EQ(shown["parts"][3]["blocked"], false);

  for (auto& p : run.parts) p.stage = {};
  for (auto& p : run.parts) p.stage.is = Stage::Done;
  EXPECT_EQ(view(run)["state"], "done");
  EXPECT_EQ(view(run)["parts"][5]["waits_for"], Json::array());
}

TEST(View, ProjectsAreReadyWhenTheirPartsAreDone) {
  conductor::Run run{.run_id = "c1-1", .name = "n"};
  run.parts = {part(Stage::Done), part(Stage::Working), part(Stage::Working)};
  run.parts[0].tree = Tree{"/r/a", "/r/a/.vorn/worktrees/n-1", "vorn/n-1", ""};
  run.parts[1].tree = Tree{"/r/b", "/r/b/.vorn/worktrees/n-2", "vorn/n-2", "sub"};
  run.projects = {{"/r/a", "0123456789abcdef", std::nullopt}, {"/r/b", "fedcba9876543210", std::nullopt}};
  auto shown = view(run);
  EXPECT_EQ(
      shown["projects"][0],
      (Json{{"root", "/r/a"}, {"name", "a"}, {"base", "0123456"}, {"branch", "vorn/conductor-n"}, {"ready", true}}));
  EXPECT_EQ(shown["projects"][1]["ready"], false);
  EXPECT_EQ(shown["parts"][1]["branch"], "vorn/n-2");
  EXPECT_EQ(shown["parts"][1]["tree"], "/r/b/.vorn/worktrees/n-2");
  EXPECT_FALSE(shown["parts"][2].contains("branch"));
}

TEST(PartPlan, ReadsDefaultsAndWritesModelOnlyWhenSet) {
  auto plan = ::json::decode<PartPlan>(Json{{"kind", "claude"}, {"folder", "/f"}, {"extra", 1}});
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->where, "mac");
  EXPECT_EQ(Json(*plan).dump(),
            R"({"after":[],"folder":"/f","instruction":"","kind":"claude","title":"","where":"mac"})");
  EXPECT_FALSE(::json::decode<PartPlan>(Json{{"kind", "claude"}}));
  plan->model = "opus";
  EXPECT_EQ(Json(*plan)["model"], "opus");
}

}  // namespace
}  // namespace conductor

/*
 * Checks what the model derives for display: a banner from the supervisor's state and the
 * service's set-up, groups of inbox entries by project and conductor run, and a one-line summary
 * of counts. The banner table and the grouping tests call static functions on values made by hand,
 * so they need no model. The other two tests poll a ModelWorld whose service gives the replies set
 * beforehand. Small helpers build entries as JSON, decode them and reduce groups to ids and
 * targets, so an expected grouping fits on one line.
 */
#include "model_world.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

using VornKit::Banner;
using VornKit::ProjectGroup;
using Terminals = VornShared::Setup;
using Supervised = VornKit::CoreSupervisor::State;

// The supervisor's state decides first: unless it is running, the set-up is ignored, as the failed
// and idle rows show by passing one that would give another banner.
TEST(VornKitBanner, FollowsTheServiceThenItsTerminals) {
  Terminals working{Terminals::State::working, "Setting up…", std::nullopt, std::nullopt};
  Terminals failedSetUp{Terminals::State::failed, "It broke.", Terminals::Reason::failed, std::nullopt};
  // Same state as `working`; only the reason differs, and that alone adds the action and turns the
  // last field true.
  Terminals missing{Terminals::State::working, "Install panex.", Terminals::Reason::panexMissing, std::nullopt};
  // A ready state silences the banner even with a reason left in the set-up.
  Terminals readyMissing{Terminals::State::ready, "Fine.", Terminals::Reason::panexMissing, std::nullopt};
  Supervised up{Supervised::running{true}};
  struct Case {
    Supervised core;
    std::optional<Terminals> setup;
    std::optional<Banner> banner;
  };
  std::vector<Case> cases = {
      {{Supervised::failed{"Gone."}}, readyMissing, Banner{"Gone.", Banner::Action::startCore, true}},
      {{Supervised::failed{""}}, std::nullopt, Banner{"", Banner::Action::startCore, true}},
      {{Supervised::idle{}}, failedSetUp, Banner{"Starting Vorn…", std::nullopt, false}},
      {{Supervised::starting{}}, std::nullopt, Banner{"Starting Vorn…", std::nullopt, false}},
      {{Supervised::restarting{}},
       std::nullopt,
       Banner{"Vorn's service stopped. Starting it again…", std::nullopt, false}},
      {{Supervised::stopped{}}, std::nullopt, Banner{"Vorn's service is stopped.", std::nullopt, true}},
      {up, std::nullopt, std::nullopt},
      {{Supervised::running{false}}, readyMissing, std::nullopt},
      {up, missing, Banner{"Install panex.", Banner::Action::checkPanex, true}},
      {up, failedSetUp, Banner{"It broke.", std::nullopt, true}},
      {up, working, Banner{"Setting up…", std::nullopt, false}},
  };
  // The rows have no names, so the index is what identifies a failing one.
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(Banner::current(cases[i].core, cases[i].setup), cases[i].banner) << "case " << i;
  EXPECT_EQ(VornKit::title(Banner::Action::startCore), "Start it again");
  EXPECT_EQ(VornKit::title(Banner::Action::checkPanex), "Check again");
}

class VornKitModelBanner : public ::testing::Test, public ModelWorld {};

TEST_F(VornKitModelBanner, IgnoresTheSetUpWhileNotConnectedAndChecksAgainOnRequest) {
  service.answer("setup.status", {{"state", "failed"}, {"message", "No panex."}, {"reason", "panex_missing"}});
  poll();
  model->core.set({Supervised::running{true}});
  EXPECT_EQ(model->banner(), (Banner{"No panex.", Banner::Action::checkPanex, true}));
  // A failed poll keeps the last set-up in the model, missing panex included, so the empty banner
  // shows that being connected is checked too.
  service.refuse("inbox.list", "closed", "gone");
  poll();
  EXPECT_EQ(model->banner(), std::nullopt) << "running and not connected shows nothing";

  // The retry is sent even while not connected; it is counted only once the main queue has been
  // drained.
  model->perform(Banner::Action::checkPanex);
  main.drain();
  EXPECT_EQ(service.calls("setup.retry").size(), 1u);
}

// An argument left out leaves its key out of the JSON altogether, rather than sending null.
Json placed(const std::string& pane, std::optional<std::string> root, std::optional<std::string> project,
            std::optional<std::string> cwd = std::nullopt) {
  Json e = entry(pane);
  if (root) e["root"] = *root;
  if (project) e["project"] = *project;
  if (cwd) e["cwd"] = *cwd;
  return e;
}

// Every conducted entry shares the root "/r", so plain grouping puts all runs together and
// `conducting` has to take them apart.
Json conducted(const std::string& pane, const std::string& run, int part) {
  Json e = placed(pane, "/r", "r");
  e["conductor"] = {{"run", run}, {"goal", "Goal " + run}, {"part", part}, {"of", 3}};
  return e;
}

std::vector<VornShared::Entry> decodedAll(const Json& list) {
  std::vector<VornShared::Entry> out;
  for (const auto& e : list) out.push_back(decoded(e));
  return out;
}

// Each group as its id and its entries' targets.
std::vector<std::pair<std::string, std::string>> shape(const std::vector<ProjectGroup>& groups) {
  // Targets are joined without a separator, so use one-letter panes: "acd" then reads only as a,
  // c, d.
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& group : groups) {
    std::string targets;
    for (const auto& e : group.entries) targets += e.target;
    out.emplace_back(group.id(), targets);
  }
  return out;
}

using Shape = std::vector<std::pair<std::string, std::string>>;

TEST(VornKitGroups, JoinEntriesByRootThenProjectThenFolder) {
  // Entry a opens "/x"; c joins by root despite its other project, and d joins because its folder
  // equals that root. Groups stand in the order of their first entries.
  auto groups = ProjectGroup::grouping(decodedAll(
      Json::array({placed("a", "/x", "x"), placed("b", std::nullopt, std::nullopt), placed("c", "/x", "other"),
                   placed("d", std::nullopt, std::nullopt, "/x"), placed("e", std::nullopt, "p"),
                   placed("f", std::nullopt, std::nullopt, "/w"), placed("g", std::nullopt, std::nullopt, "/w")})));
  EXPECT_EQ(shape(groups), (Shape{{"/x", "acd"}, {"", "b"}, {"p", "e"}, {"/w", "fg"}}));
  EXPECT_EQ(groups[0].project, "x") << "the first entry's project stays";
  EXPECT_EQ(groups[3].root, "/w") << "a folder stands for the root";
  // With neither root nor project the id is the empty string seen above.
  EXPECT_FALSE(groups[1].root || groups[1].project);
}

TEST(VornKitGroups, ConductorRunsGetGroupsOfTheirOwnInTheirOrder) {
  auto entries = decodedAll(Json::array({conducted("a", "r2", 2), placed("b", "/p", "p"), conducted("c", "r1", 1),
                                         conducted("d", "r2", 1), conducted("e", "r9", 1), conducted("f", "r2", 2)}));
  // Within r2 the parts are a=2, d=1, f=2, so d leads and a stays before f, as listed: "daf". The
  // run list puts r1 before r2 although r2's agent comes first in the inbox.
  auto groups = ProjectGroup::conducting(ProjectGroup::grouping(entries), {"r1", "r2"});
  EXPECT_EQ(shape(groups), (Shape{{"/p", "b"}, {"conductor:r1", "c"}, {"conductor:r2", "daf"}, {"conductor:r9", "e"}}))
      << "the project group of the runs' agents is gone; an unlisted run comes last";
  EXPECT_EQ(groups[2].project, "Goal r2");
  EXPECT_EQ(groups[2].conductor, "r2");
  EXPECT_FALSE(groups[0].conductor);
}

class VornKitSummary : public ::testing::Test, public ModelWorld {};

// An entry that asks counts as needing the person even when reported done, so a and d make 2 and
// only c is done. The idle entry counts nowhere, and a count of zero is left out of the text.
TEST_F(VornKitSummary, CountsWhatNeedsThePersonWorksAndIsDone) {
  EXPECT_EQ(model->inboxModel().summary(), "Nothing waiting");
  Json doneButAsking = asking("d");
  doneButAsking["reported"] = "done";
  list(Json::array({asking("a"), doneButAsking, entry("c", "done"), entry("w", "idle")}));
  EXPECT_EQ(model->inboxModel().summary(), "2 needs you · 1 done");
  list(Json::array({entry("a", "working"), entry("b", "working")}));
  EXPECT_EQ(model->inboxModel().summary(), "2 working");
}

}  // namespace
}  // namespace VornKitTest

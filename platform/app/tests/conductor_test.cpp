// A goal split, its draft edited and started, and its run acted on, over a
// scripted service.
#include "task_world.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

// Drives a goal through its whole life by typed commands: split into parts, edited as a draft,
// started, then listed and acted on as a run. The draft lives between commands, so the edits build
// on the split and conduct sends their result. The second test covers how listed runs are numbered
// once one of them is gone.
class VornAppConductor : public TaskCommands {};

TEST_F(VornAppConductor, AGoalIsSplitEditedStartedAndItsRunActedOn) {
  // The second part comes without an instruction, which is what makes the first conduct after the
  // split refuse.
  service.answer("conductor.split",
                 {{"mode", "manual"},
                  {"name", "a-b"},
                  {"parts", Json::array({{{"kind", "claude"}, {"folder", "/p"}, {"instruction", "do a and b"}},
                                         {{"kind", "claude"}, {"folder", "/p"}}})},
                  {"folders", Json::array({{{"path", "/p"}, {"why", "named"}, {"git", true}}})},
                  {"kinds", {"claude"}}});
  service.answer("conductor.start", {{"outcome", "notes"}, {"notes", {"Both parts work in /p."}}});
  service.answer("conductor.list", {{"runs", Json::array({runOf()})}});
  for (const char* method : {"conductor.together", "conductor.retry", "conductor.dismiss"})
    service.answer(method, Json::object());

  type("conduct");
  EXPECT_EQ(heard(), "No split drafted: split <goal> makes one.\n");
  type("split do a and b");
  EXPECT_NE(heard().find("Part 2 has no words: say what it should do, or drop it."), std::string::npos);
  type("conduct");
  EXPECT_EQ(heard(), "Part 2 has no words: say what it should do, or drop it.\n");
  type("part 2 says do b");
  // Part 2 is to wait for part 1: the draft shows this as "after 1", and the start carries it as
  // [1].
  type("part wait 2 1");
  EXPECT_NE(heard().find("  2. claude in /p · after 1\n     do b\n"), std::string::npos);
  type("part 3 says x");
  EXPECT_EQ(heard(), "No part 3: the parts are 1 to 2.\n");
  type("conduct");
  EXPECT_NE(heard().find("Both parts work in /p.\n"), std::string::npos);
  // The first start came back with notes and started nothing; from here the service reports a
  // started run, r1.
  service.answer("conductor.start", {{"outcome", "started"}, {"run_id", "r1"}});
  type("conduct yes");
  EXPECT_EQ(heard(), "Started the run r1: runs shows it.\n");
  auto starts = service.calls("conductor.start");
  // Four conducts were typed but two reached the service: the one with no draft and the one with a
  // wordless part were stopped before any call.
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0]["confirm"], false);
  EXPECT_EQ(starts[1]["confirm"], true);
  EXPECT_EQ(starts[1]["parts"][1]["instruction"], "do b");
  EXPECT_EQ(starts[1]["parts"][1]["after"], Json::array({1}));

  type("runs");
  auto view = heard();
  EXPECT_NE(view.find("── 1. do a and b · "), std::string::npos) << view;
  EXPECT_NE(view.find("  Part 2 of 2 · B · w2 · claude · Failed. · 1 changed\n"), std::string::npos) << view;
  type("run 1 retry 2");
  type("run 1 together");
  EXPECT_EQ(service.calls("conductor.retry"), std::vector<Json>{(Json{{"run_id", "r1"}, {"part", 2}})});
  EXPECT_EQ(service.calls("conductor.together"), (std::vector<Json>{Json{{"run_id", "r1"}}}));
  type("run 1 retry 5");
  // Searched for rather than compared whole, since the replies to retry 2 and together haven't
  // been read yet.
  EXPECT_NE(heard().find("No part 5 in this run.\n"), std::string::npos);
  type("run 1 dismiss");
  EXPECT_EQ(heard(), "Dismissed the run a-b.\n");
  // The scripted list still holds the run, so it is the dismissal that empties the model's list.
  EXPECT_TRUE(model->tasksModel().conductor.get().empty());
}

TEST_F(VornAppConductor, ARunKeepsItsNumberWhenAnEarlierOneIsDismissed) {
  // Goal and name get the same word, so one word can be looked for both in the listing and in the
  // dismissal's line.
  auto run = [](const std::string& id, const std::string& goal) {
    Json r = runOf();
    r["run_id"] = id;
    r["goal"] = goal;
    r["name"] = goal;
    return r;
  };
  service.answer("conductor.list", {{"runs", Json::array({run("r1", "first"), run("r2", "second")})}});
  service.answer("conductor.dismiss", Json::object());
  service.answer("conductor.together", Json::object());
  type("runs");
  heard();
  type("run 1 dismiss");
  EXPECT_EQ(heard(), "Dismissed the run first.\n");
  // r2 now comes first in the service's list; numbering by position would call it 1, but it keeps
  // 2 and the new r3 gets 3.
  service.answer("conductor.list", {{"runs", Json::array({run("r2", "second"), run("r3", "third")})}});
  type("runs");
  auto view = heard();
  EXPECT_NE(view.find("── 2. second · "), std::string::npos) << view;
  EXPECT_NE(view.find("── 3. third · "), std::string::npos) << view;
  EXPECT_EQ(view.find("── 1. "), std::string::npos) << view;
  // The dismissed run's number isn't handed on: 1 is refused instead of acting on r2, and the
  // single call checked below confirms it.
  type("run 1 together");
  EXPECT_EQ(heard(), "No such run: runs lists them.\n");
  type("run 2 together");
  EXPECT_EQ(service.calls("conductor.together"), (std::vector<Json>{Json{{"run_id", "r2"}}}));
  heard();
  type("run 3");
  EXPECT_TRUE(heard().starts_with("── 3. third · "));
}

}  // namespace
}  // namespace VornKitTest

// An agent's page naming its overlap and its part of a run, over a scripted
// service.
#include "task_world.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

class VornAppAgentPages : public TaskCommands {};

TEST_F(VornAppAgentPages, AnAgentsPageNamesItsOverlapAndItsPartOfARun) {
  Json part = entry("w2", "working");
  part["conductor"] = {{"run", "r1"}, {"goal", "do a and b"}, {"part", 2}, {"of", 2}};
  Json list = inboxOf(Json::array({entry("w1", "working"), part}));
  list["overlaps"] = Json::array({{{"id", "o1"},
                                   {"agents", {"w1", "w2"}},
                                   {"files", Json::array({{{"name", "a.txt"}, {"path", "/p/a.txt"}}})},
                                   {"pending", {"w2"}},
                                   {"wait", Json::array({{{"agent", "w2"}, {"words", "Please wait for w1."}}})}}});
  service.answer("inbox.list", list);
  service.answer("conductor.list", {{"runs", Json::array({runOf()})}});
  service.answer("agent.chat", {{"available", false}, {"reason", "not read"}});
  poll();
  model->tasksModel().refreshConductor();
  main.drain();
  heard();
  type("agent w2");
  const auto page = heard();
  EXPECT_NE(page.find("Same file as w1\nw1 is editing a.txt too\nagent w1: Open w1\n"
                      "wait w2: Send to w2 · Please wait for w1.\nPart 2 of 2 · Failed.\n"),
            std::string::npos)
      << page;
  type("agent w1");
  const auto other = heard();
  EXPECT_NE(other.find("w2 is editing a.txt too\nagent w2: Open w2\n"), std::string::npos) << other;
  for (const char* absent : {"Same file as", "wait w1", "Part "})
    EXPECT_EQ(other.find(absent), std::string::npos) << absent << "\n" << other;
}

}  // namespace
}  // namespace VornKitTest

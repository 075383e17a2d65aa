// An agent's page naming its overlap and its part of a run, and the
// agents' programs set up, over a scripted service.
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

Json setupOf(const std::string& kind, const std::string& name, const std::string& step) {
  return {{"kind", kind}, {"name", name}, {"step", step}, {"command", "curl -fsSL https://example.test | bash"}};
}

TEST_F(VornAppAgentPages, TheSetUpSaysEachProgramsStateInWordsAndTheCommandToGoOn) {
  struct Case {
    Json agents;
    std::string said;
  } cases[] = {
      {Json::array({setupOf("claude", "Claude Code", "signed_out"), setupOf("opencode", "OpenCode", "signing_in")}),
       "  Claude Code    claude    Not signed in yet\n  OpenCode       opencode  Starting the sign-in\n"
       "Setting up: setup again shows how it goes.\n"},
      {Json::array({setupOf("codex", "Codex", "signed_out"), setupOf("grok", "Grok", "missing")}),
       "  Codex          codex     Not signed in yet\n  Grok           grok      Not on this Mac yet\n"
       "Sign in to Codex: signin codex, or install <kind> or signin <kind> for another.\n"},
      {Json::array({setupOf("claude", "Claude Code", "missing")}),
       "  Claude Code    claude    Not on this Mac yet\n"
       "Install Claude Code: install claude, or install <kind> or signin <kind> for another.\n"},
  };
  for (const auto& c : cases) {
    service.answer("agents.setup", {{"agents", c.agents}});
    type("setup");
    EXPECT_EQ(heard(), "Looking at the agents' programs…\nAgents on this machine\n" + c.said) << c.agents.dump();
  }
  service.answer("providers.status", {{"providers", Json::array()}});
  expectSaid({{"providers",
               "No Claude Code or Codex account is known: neither program is found, or the service is still asking "
               "them (providers again in a few seconds). setup shows every agent's program.\n"}});
}

TEST_F(VornAppAgentPages, AnInstallIsFollowedUntilItEndsAndACancelSaysWhetherOneRan) {
  service.answer("agents.install", setupOf("grok", "Grok", "installing"));
  service.answer("agents.setup", {{"agents", Json::array({setupOf("grok", "Grok", "installing")})}});
  expectSaid({{"install Grok", "Grok: Installing with xAI’s installer\n"}});
  EXPECT_EQ(service.calls("agents.install"), (std::vector<Json>{{{"kind", "grok"}}}));
  wait(2);
  EXPECT_EQ(heard(), "") << "still installing";
  Json failed = setupOf("grok", "Grok", "failed");
  failed["why"] = "Grok’s installer couldn't be downloaded. Check you're online, then try again.";
  service.answer("agents.setup", {{"agents", Json::array({failed})}});
  wait(2);
  EXPECT_EQ(heard(), "Grok: Grok’s installer couldn't be downloaded. Check you're online, then try again.\n");
  wait(10);
  EXPECT_EQ(heard(), "") << "told once";

  service.refuse("agents.install", "setup_failed", "OpenCode is installed already.");
  service.answer("agents.cancel", setupOf("codex", "Codex", "signed_out"));
  expectSaid({
      {"install opencode", "OpenCode is installed already.\n"},
      {"install open_code", "“install” takes one of claude, codex, vibe, opencode, grok, not “open_code”.\n"},
      {"cancelsetup codex", "Nothing of its set-up was running. Codex: Not signed in yet\n"},
  });
  EXPECT_EQ(service.calls("agents.install").back(), (Json{{"kind", "opencode"}}));
  service.answer("agents.setup", {{"agents", Json::array({setupOf("codex", "Codex", "signing_in")})}});
  expectSaid({{"cancelsetup codex", "Stopped. Codex: Not signed in yet\n"}});
}

}  // namespace
}  // namespace VornKitTest

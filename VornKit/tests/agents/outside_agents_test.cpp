// Agents outside the pane servers, their moves in, and the hook switch.
#include "vornkit/agents/outside_agents.h"

#include <gtest/gtest.h>

#include "model_world.h"

namespace {

using nlohmann::json;
namespace E = VornKit::Elsewhere;

// Merges changes over the default w1 entry at the top level and decodes the result, so a test
// names only the keys it cares about. Calling it with {} passes a null json, not an empty object,
// and update() throws on anything but an object; the is_object() check is what lets entry({}) mean
// the plain default.
VornShared::Entry entry(json changes) {
  auto e = VornKitTest::entry("w1");
  if (changes.is_object()) e.update(changes);
  return VornKitTest::decoded(e);
}

TEST(Elsewhere, WhoCanMoveIn) {
  // Moving in needs both an origin of elsewhere and a kind that can be moved: vibe fails on its
  // kind, while the claude entry further down fails on its origin.
  EXPECT_FALSE(E::canMoveIn(entry({{"origin", "elsewhere"}, {"kind", "vibe"}})));
  EXPECT_TRUE(E::canMoveIn(entry({{"origin", "elsewhere"}, {"kind", "codex"}})));
  EXPECT_TRUE(E::canMoveIn(entry({{"origin", "elsewhere"}, {"kind", "claude"}})));
  EXPECT_FALSE(E::canMoveIn(entry({{"origin", "yours"}, {"kind", "claude"}})));
  EXPECT_TRUE(E::runsElsewhere(entry({{"origin", "elsewhere"}})));
  EXPECT_FALSE(E::runsElsewhere(entry({{"origin", "vorn"}})));
}

TEST(Elsewhere, Texts) {
  auto there = entry({{"origin", "elsewhere"}, {"app", "Terminal"}});
  // Without an app name each text needs its own fallback wording, which is why every function is
  // checked against both entries.
  auto unknown = entry({{"origin", "elsewhere"}});
  EXPECT_EQ(E::tag(there), "in Terminal");
  EXPECT_EQ(E::tag(unknown), "outside Vorn");
  EXPECT_EQ(E::waiting(there), "Waiting for you in Terminal");
  EXPECT_EQ(E::waiting(unknown), "Waiting for you where you started it");
  EXPECT_EQ(E::answerThere(there), "Vorn can see it but can't answer it: answer it in Terminal.");
  EXPECT_EQ(E::answerThere(unknown), "Vorn can see it but can't answer it: answer it where you started it.");
  EXPECT_EQ(E::note(there), "Vorn shows this agent but doesn't type into it: it runs in Terminal. Answer it there.");
  EXPECT_EQ(E::note(unknown),
            "Vorn shows this agent but doesn't type into it: it runs outside Vorn. Answer it where you started it.");
}

TEST(Elsewhere, MovesOfAnAgent) {
  VornKitTest::ModelWorld world;
  auto w1 = entry({});
  // No inbox reply has been polled yet, so there is no move to find.
  EXPECT_FALSE(world.model->agentsModel().moveOf(w1));
  auto list = VornKitTest::inboxOf(json::array({VornKitTest::entry("w1")}));
  // Two moves name w1, failed first and moving last. The lookup is expected to give the last one,
  // so a retry isn't hidden behind the older failure.
  list["moves"] = json::array({{{"name", "w1"}, {"state", "failed"}},
                               {{"name", "w2"}, {"state", "moved"}},
                               {{"name", "w1"}, {"state", "moving"}}});
  world.service.answer("inbox.list", list);
  world.poll();
  auto move = world.model->agentsModel().moveOf(w1);
  ASSERT_TRUE(move);
  EXPECT_EQ(move->state, VornShared::AgentMove::State::moving);
  // Moves are matched by the entry's target against the move's name. Nothing in the list is named
  // w3, and the moves of other agents must not be handed back for it.
  EXPECT_FALSE(world.model->agentsModel().moveOf(entry({{"target", "w3"}})));
}

TEST(Elsewhere, MoveLines) {
  using S = VornShared::AgentMove::State;
  EXPECT_EQ(VornKit::AgentsModel::moveLine({"w", S::waiting, std::nullopt}), "It moves into Vorn once it's idle.");
  EXPECT_EQ(VornKit::AgentsModel::moveLine({"w", S::moving, std::nullopt}), "Moving it into Vorn\u2026");
  EXPECT_EQ(VornKit::AgentsModel::moveLine({"w", S::moved, std::nullopt}), "It's running in Vorn now.");
  EXPECT_EQ(VornKit::AgentsModel::moveLine({"w", S::failed, std::nullopt}), "It didn't move.");
  // A message that comes with the move replaces the sentence for its state: moved alone would read
  // "It's running in Vorn now."
  EXPECT_EQ(VornKit::AgentsModel::moveLine({"w", S::moved, "Waiting for the agent."}), "Waiting for the agent.");
}

TEST(Elsewhere, MoveInAnnouncesAtOnceAndCallsTheService) {
  VornKitTest::ModelWorld world;
  // The refusal is set up first, so both moves below fail at the service and the final count can
  // show that a failure adds no announcement.
  world.service.refuse("agent.move", "busy", "no");
  world.model->agentsModel().moveIn(entry({{"title", "Fix tests"}}));
  EXPECT_EQ(world.announced, (std::vector<std::string>{"Moving Fix tests into Vorn"}));
  // The announcement is made inside moveIn itself, but the request waits on the main queue. It
  // reaches the service only once main.drain() runs, so this check has to come before the drain.
  EXPECT_TRUE(world.service.calls("agent.move").empty());
  world.main.drain();
  EXPECT_EQ(world.service.calls("agent.move"), (std::vector<json>{{{"target", "w1"}}}));
  world.model->agentsModel().moveIn(entry({{"target", "w9"}}));
  // This entry sets no title, so the announcement names the agent by its target.
  EXPECT_EQ(world.announced.back(), "Moving w9 into Vorn");
  world.main.drain();
  EXPECT_EQ(world.announced.size(), 2u);  // the refusal is dropped
}

TEST(Elsewhere, HookSwitch) {
  VornKitTest::ModelWorld world;
  world.service.answer("hooks.install", {{"installed", true}, {"path", "/h/settings.json"}});
  world.service.answer("hooks.remove", {{"installed", false}});
  world.service.answer("hooks.status", {{"path", "/h/settings.json"}});
  auto on = world.outcome<VornKit::HookStatus>([&](auto done) { world.model->agentsModel().setHook(true, done); });
  ASSERT_TRUE(on);
  EXPECT_EQ(*on, (VornKit::HookStatus{true, "/h/settings.json"}));
  auto off = world.outcome<VornKit::HookStatus>([&](auto done) { world.model->agentsModel().setHook(false, done); });
  // A reply without a path still gives a status, with the path left empty.
  EXPECT_EQ(*off, (VornKit::HookStatus{false, std::nullopt}));
  auto status = world.outcome<VornKit::HookStatus>([&](auto done) { world.model->agentsModel().hookStatus(done); });
  // Here installed is the missing key, and without it there is no status at all, even though a
  // path came back.
  EXPECT_FALSE(status);
  // Switching on, switching off and asking each make one call, in that order. The reply that gave
  // no status isn't asked for again.
  EXPECT_EQ(world.service.methods(), (std::vector<std::string>{"hooks.install", "hooks.remove", "hooks.status"}));
}

}  // namespace

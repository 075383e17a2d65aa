// The set-up view's records, words and button, the model's set-up calls,
// and following a fresh install to its first agent.
#include "vornkit/agents/agent_setup.h"

#include <gtest/gtest.h>

#include "model_world.h"

namespace {

using VornKit::AgentSetup;
using Step = AgentSetup::Step;
using nlohmann::json;

// Leaves version, link, line and why unset, so a case that needs one of them passes the result
// through with().
AgentSetup agent(const std::string& kind, const std::string& name, Step step) {
  AgentSetup a;
  a.kind = kind;
  a.name = name;
  a.step = step;
  a.command = "install";
  return a;
}

// Works on a by-value copy, so the record handed in stays as it was and one base agent can serve
// several cases. All four fields are overwritten, and an argument left out clears its field. The
// order is version, link, line, why: reaching why alone takes three nullopts first.
AgentSetup with(AgentSetup a, std::optional<std::string> version, std::optional<std::string> link = std::nullopt,
                std::optional<std::string> line = std::nullopt, std::optional<std::string> why = std::nullopt) {
  a.version = std::move(version);
  a.link = std::move(link);
  a.line = std::move(line);
  a.why = std::move(why);
  return a;
}

// The step picks the sentence and the optional fields refine it. A version turns "Not signed in
// yet" into "Claude Code 1.0.3 · not signed in yet", with the capital moved to the name. A line
// replaces the installing text, and why replaces the failed text.
TEST(AgentSetup, Details) {
  struct Case {
    AgentSetup agent;
    const char* detail;
  };
  // Two steps depend on more than the step itself. While signing in, having a link decides between
  // finishing in the browser and "Starting the sign-in". When ready, OpenCode shows its line, but
  // Grok given the line "ignored" still says "signed in".
  const Case cases[] = {
      {agent("claude", "Claude Code", Step::missing), "Not on this Mac yet"},
      {with(agent("claude", "Claude Code", Step::installing), std::nullopt, std::nullopt, "Still downloading"),
       "Still downloading"},
      {agent("vibe", "Mistral Vibe", Step::installing), "Installing with Mistral AI\u2019s installer"},
      {with(agent("claude", "Claude Code", Step::signedOut), "1.0.3"), "Claude Code 1.0.3 · not signed in yet"},
      {agent("claude", "Claude Code", Step::signedOut), "Not signed in yet"},
      {with(agent("codex", "Codex", Step::signingIn), std::nullopt, "https://x"),
       "Finish signing in to your ChatGPT account in your browser"},
      {agent("codex", "Codex", Step::signingIn), "Starting the sign-in"},
      {with(agent("opencode", "OpenCode", Step::ready), std::nullopt, std::nullopt, "Free models."), "Free models."},
      {with(agent("opencode", "OpenCode", Step::ready), "1.2", std::nullopt, "Free models."),
       "OpenCode 1.2 · Free models."},
      {with(agent("grok", "Grok", Step::ready), "0.9", std::nullopt, "ignored"), "Grok 0.9 · signed in"},
      {agent("grok", "Grok", Step::ready), "Signed in"},
      {with(agent("grok", "Grok", Step::failed), std::nullopt, std::nullopt, std::nullopt, "It broke."), "It broke."},
      {agent("grok", "Grok", Step::failed), "That didn\u2019t work. Try again."},
  };
  for (const auto& c : cases) EXPECT_EQ(c.agent.detail(), c.detail);
}

// The kind alone decides both words, since the name is "N" throughout. The unknown kind "what"
// gets the same answer as "claude" instead of an empty text.
TEST(AgentSetup, MakersAndAccounts) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"codex", "OpenAI", "ChatGPT"}, {"vibe", "Mistral AI", "Mistral"}, {"opencode", "OpenCode", "OpenCode"},
      {"grok", "xAI", "Grok"},        {"claude", "Anthropic", "Claude"}, {"what", "Anthropic", "Claude"},
  };
  for (const auto& [kind, maker, account] : cases) {
    auto a = agent(kind, "N", Step::missing);
    EXPECT_EQ(a.maker(), maker);
    EXPECT_EQ(a.account(), account);
  }
}

// The label and the permission to continue are separate answers. An empty list reads "Continue"
// yet can't continue, and so does a list with an install or sign-in under way, even when a missing
// agent stands before it. One ready agent is enough to continue, whatever the others are doing.
TEST(AgentInstallPlan, PrimaryButtonAndContinuing) {
  namespace P = VornKit::AgentInstallPlan;
  auto claude = agent("claude", "Claude Code", Step::missing);
  auto codex = agent("codex", "Codex", Step::missing);
  struct Case {
    std::vector<AgentSetup> agents;
    const char* primary;
    bool canContinue;
  };
  // With nothing ready or under way, the first agent in these lists names the button. A failed
  // agent is split by its version: Codex with "0.4" is there already and needs a sign-in, while
  // Codex without one has to be installed again.
  const Case cases[] = {
      {{}, "Continue", false},
      {{claude, codex}, "Install Claude Code", false},
      {{claude, agent("codex", "Codex", Step::ready)}, "Continue", true},
      {{claude, agent("codex", "Codex", Step::installing)}, "Continue", false},
      {{agent("codex", "Codex", Step::signingIn)}, "Continue", false},
      {{agent("claude", "Claude Code", Step::signedOut), codex}, "Sign in to Claude Code", false},
      {{with(agent("codex", "Codex", Step::failed), "0.4"), claude}, "Sign in to Codex", false},
      {{agent("codex", "Codex", Step::failed), claude}, "Install Codex", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(P::primary(c.agents), c.primary);
    EXPECT_EQ(P::canContinue(c.agents), c.canContinue);
  }
  // One reading of the clock serves both sides of the sums below, which is what lets them be
  // compared exactly.
  auto now = std::chrono::system_clock::now();
  // The result is in seconds from the first time to the second, so a start 100 s back gives 100.0.
  // A start 5 s ahead gives -5.0 and isn't cut off at zero, and an empty agent list gives no
  // number.
  EXPECT_EQ(P::signedInAfter(now - std::chrono::seconds(100), now, {agent("codex", "Codex", Step::ready)}), 100.0);
  EXPECT_EQ(P::signedInAfter(now + std::chrono::seconds(5), now, {agent("codex", "Codex", Step::ready)}), -5.0);
  EXPECT_EQ(P::signedInAfter(now, now, {}), std::nullopt);
}

// Builds a record as the service sends it: the step in its wire spelling, such as "signing_in" for
// Step::signingIn, and the optional keys present as null instead of left out.
json setupOf(const std::string& kind, const std::string& step) {
  return {{"kind", kind},   {"name", kind},    {"step", step},    {"version", nullptr},
          {"command", "c"}, {"link", nullptr}, {"line", nullptr}, {"why", nullptr}};
}

// Changes nothing but the kind of the usual test entry, so entries made here differ from each
// other by target alone.
json codexEntry(const std::string& target) {
  auto e = VornKitTest::entry(target);
  e["kind"] = "codex";
  return e;
}

// Signing in and cancelling work on an agent without following it: fresh stays empty afterwards,
// unlike after installAgent. Comparing the whole list of calls also proves that one request went
// out for each, holding the kind and nothing else.
TEST(AgentSetupModel, CallsSendTheKindAndDecodeTheRecord) {
  VornKitTest::ModelWorld world;
  world.service.answer("agents.sign_in", setupOf("codex", "signing_in"));
  world.service.answer("agents.cancel", setupOf("codex", "signed_out"));
  auto signing = world.outcome<AgentSetup>([&](auto done) { world.model->agentsModel().signInAgent("codex", done); });
  ASSERT_TRUE(signing);
  EXPECT_EQ(signing->step, Step::signingIn);
  auto cancelled =
      world.outcome<AgentSetup>([&](auto done) { world.model->agentsModel().cancelAgentSetup("codex", done); });
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(world.service.calls("agents.sign_in"), (std::vector<json>{{{"kind", "codex"}}}));
  EXPECT_EQ(world.service.calls("agents.cancel"), (std::vector<json>{{{"kind", "codex"}}}));
  EXPECT_TRUE(world.model->agentsModel().fresh.get().isEmpty());
}

// The mark is kept whatever the service replies, so a refused install still leaves codex in
// installing.
TEST(AgentSetupModel, RefusedInstallStaysMarkedAndStored) {
  VornKitTest::ModelWorld world;
  world.service.refuse("agents.install", "setup_failed", "Vorn can't find your home folder.");
  auto got = world.outcome<AgentSetup>([&](auto done) { world.model->agentsModel().installAgent("codex", done); });
  EXPECT_FALSE(got);
  EXPECT_EQ(world.model->agentsModel().fresh.get().installing, (std::set<std::string>{"codex"}));
  // Reads the record back from the defaults, as a later start would, and expects it to match the
  // one in memory.
  auto stored = VornKit::FreshAgents::load(world.defaults());
  EXPECT_EQ(stored, world.model->agentsModel().fresh.get());
}

// The set-up list is taken whole or not at all. Codex is ready in the reply, but vibe's step "odd"
// can't be decoded, so the call fails and codex isn't moved on from installing.
TEST(AgentSetupModel, UndecodableReplyChangesNothing) {
  VornKitTest::ModelWorld world;
  world.service.answer("agents.install", setupOf("codex", "installing"));
  (void)world.outcome<AgentSetup>([&](auto done) { world.model->agentsModel().installAgent("codex", done); });
  world.service.answer("agents.setup", {{"agents", json::array({setupOf("codex", "ready"), setupOf("vibe", "odd")})}});
  auto got = world.outcome<std::vector<AgentSetup>>([&](auto done) { world.model->agentsModel().agentsSetup(done); });
  EXPECT_FALSE(got);
  EXPECT_EQ(world.model->agentsModel().fresh.get().installing, (std::set<std::string>{"codex"}));
}

// Walks one kind through the stages of the record: installing after the install call, waiting once
// the set-up list says ready, then a first run when an agent with a new target turns up. Claude is
// ready in the same reply but was not installed here, so it isn't followed.
TEST(FreshAgents, FollowsAnInstallToItsFirstRun) {
  VornKitTest::ModelWorld world;
  world.service.answer("agents.install", setupOf("codex", "installing"));
  (void)world.outcome<AgentSetup>([&](auto done) { world.model->agentsModel().installAgent("codex", done); });
  world.service.answer("agents.setup",
                       {{"agents", json::array({setupOf("claude", "ready"), setupOf("codex", "ready")})}});
  // The codex agents listed when the kind turns ready are remembered as old ones. That gives
  // waiting {"codex": {"a", "b"}}; "c" is left out because its entry is of another kind at this
  // point.
  world.list(json::array({codexEntry("a"), codexEntry("b"), VornKitTest::entry("c")}));
  EXPECT_EQ(world.model->agentsModel().fresh.get().waiting,
            (std::map<std::string, std::set<std::string>>{{"codex", {"a", "b"}}}));
  EXPECT_TRUE(world.model->agentsModel().fresh.get().installing.empty());
  EXPECT_FALSE(world.model->agentsModel().firstRun.get());
  // Of the targets outside {"a", "b"}, "d" isn't codex, which leaves "c" as the first run even
  // though the earlier list held a "c" of another kind.
  world.list(json::array({codexEntry("a"), codexEntry("b"), VornKitTest::entry("d"), codexEntry("c")}));
  ASSERT_TRUE(world.model->agentsModel().firstRun.get());
  EXPECT_EQ(world.model->agentsModel().firstRun.get()->target, "c");
  // Nothing is left to follow, so the record is empty and its key is gone from the defaults, not
  // stored as an empty record.
  EXPECT_TRUE(world.model->agentsModel().fresh.get().isEmpty());
  EXPECT_FALSE(world.defaults().object(VornKit::FreshAgents::key));
  // Opening moves the target from firstRun to firstRunShown. A second call finds no first run and
  // clears firstRunShown as well, so the shown target doesn't linger.
  world.model->agentsModel().firstRunOpened();
  EXPECT_EQ(world.model->agentsModel().firstRunShown.get(), "c");
  EXPECT_FALSE(world.model->agentsModel().firstRun.get());
  world.model->agentsModel().firstRunOpened();
  EXPECT_EQ(world.model->agentsModel().firstRunShown.get(), std::nullopt);
}

TEST(FreshAgents, AsksForTheSetUpListAtMostEveryThreeSeconds) {
  VornKitTest::ModelWorld world;
  world.service.answer("agents.install", setupOf("codex", "installing"));
  (void)world.outcome<AgentSetup>([&](auto done) { world.model->agentsModel().installAgent("codex", done); });
  world.service.answer("agents.setup", {{"agents", json::array({setupOf("codex", "signed_out")})}});
  world.poll();
  world.clock->advance(2);
  world.poll();
  EXPECT_EQ(world.service.calls("agents.setup").size(), 1u);
  world.clock->advance(1);
  world.poll();
  EXPECT_EQ(world.service.calls("agents.setup").size(), 1u);  // exactly 3 s is too soon
  world.clock->advance(0.5);
  world.poll();
  EXPECT_EQ(world.service.calls("agents.setup").size(), 2u);
  // Signed out doesn't end the install: codex stays marked, so the list goes on being asked for.
  EXPECT_EQ(world.model->agentsModel().fresh.get().installing, (std::set<std::string>{"codex"}));
  // Nothing installing: no call at all.
  world.service.answer("agents.setup", {{"agents", json::array({setupOf("codex", "failed")})}});
  // At 7.5 s the third request brings "failed", which drops codex from the record. The poll at
  // 11.5 s is late enough to ask but has no install to follow, so the count stays at 3.
  world.clock->advance(4);
  world.poll();
  EXPECT_TRUE(world.model->agentsModel().fresh.get().isEmpty());
  world.clock->advance(4);
  world.poll();
  EXPECT_EQ(world.service.calls("agents.setup").size(), 3u);
}

TEST(FreshAgents, RecordRules) {
  VornKit::FreshAgents fresh;
  fresh.installStarted("codex");
  fresh.installStarted("vibe");
  // Three rules in one reading: grok is ready but was not started here and is ignored, codex is
  // missing again and is dropped, and vibe is still signing in and stays.
  fresh.read({agent("grok", "Grok", Step::ready), agent("codex", "Codex", Step::missing),
              agent("vibe", "Mistral Vibe", Step::signingIn)},
             {});
  EXPECT_EQ(fresh.installing, (std::set<std::string>{"vibe"}));
  EXPECT_TRUE(fresh.waiting.empty());
  // No entries are given, so vibe waits with an empty set of old targets and the first vibe agent
  // to appear will count as new. The key has to exist even so, or at() would throw.
  fresh.read({agent("vibe", "Mistral Vibe", Step::ready)}, {});
  EXPECT_EQ(fresh.waiting.at("vibe"), std::set<std::string>{});
  // Put in by hand so that two kinds wait at once.
  fresh.waiting["codex"] = {};
  auto vibe = VornKitTest::entry("v");
  vibe["kind"] = "vibe";
  auto codex = codexEntry("x");
  auto entries = std::vector{VornKitTest::decoded(codex), VornKitTest::decoded(vibe)};
  // Each call hands out one agent and forgets its kind. The same entries therefore give "x", then
  // "v", then nothing.
  auto first = fresh.firstRun(entries);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->target, "x");
  EXPECT_EQ(fresh.firstRun(entries)->target, "v");
  EXPECT_FALSE(fresh.firstRun(entries));
}

TEST(FreshAgents, StoredForm) {
  VornSharedTest::TempFolder folder;
  VornShared::UserDefaults defaults(folder.path(), "vorn");
  VornKit::FreshAgents fresh;
  fresh.installStarted("claude");
  fresh.waiting["codex"] = {"a"};
  fresh.save(defaults);
  EXPECT_EQ(VornKit::FreshAgents::load(defaults), fresh);
  // The value under the key is a string holding JSON text, not a JSON object, so it is taken out
  // as a string and parsed a second time. The text reads as {"installing": ["claude"], "waiting":
  // {"codex": ["a"]}}.
  auto stored = json::parse(defaults.object(VornKit::FreshAgents::key)->get<std::string>());
  EXPECT_EQ(stored, (json{{"installing", {"claude"}}, {"waiting", {{"codex", {"a"}}}}}));
  (void)defaults.set(VornKit::FreshAgents::key, "{\"installing\": []}");
  // Text that lacks the waiting key, like text that isn't JSON at all, loads as an empty record
  // and raises no error.
  EXPECT_TRUE(VornKit::FreshAgents::load(defaults).isEmpty());
  (void)defaults.set(VornKit::FreshAgents::key, "not json");
  EXPECT_TRUE(VornKit::FreshAgents::load(defaults).isEmpty());
  // The key still holds "not json" here, so its absence afterwards shows that saving an empty
  // record removes what was stored.
  VornKit::FreshAgents{}.save(defaults);
  EXPECT_FALSE(defaults.object(VornKit::FreshAgents::key));
}

}  // namespace

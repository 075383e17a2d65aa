// The ready-agent keeper with a scripted launcher and a manual clock: when
// it starts an agent and under which name, handing it over ready or still
// starting, failures and their pauses, letting it go, and adopting the
// agent an earlier run recorded.
#include <gtest/gtest.h>

#include <thread>

#include "ready/ready.h"
#include "settings/settings.h"
#include "support/inbox_fixture.h"
#include "support/panex_fake.h"
#include "support/forever.h"
#include "support/scripted_launcher.h"

namespace {

using launch_test::eventually;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ready::WarmState;

// Members are built from top to bottom and destroyed in reverse. The keeper comes last because it
// takes the launcher, the locks, the folder and the clock; so it is also the first to go, while
// they still exist. The temporary home comes first, as the folder lies inside it.
struct Ready : ::testing::Test {
  panex_test::TempHome temp;
  // Outlives the start threads a test leaves running.
  clocks::Manual& clock = forever::make<clocks::Manual>();
  std::shared_ptr<launch_test::ScriptedLauncher> launcher = std::make_shared<launch_test::ScriptedLauncher>();
  // The lists are reached through with(), which runs a function under the lock, because the
  // keeper's threads use them at the same time as the test.
  locks::Shared<vorn::Launches> launches = locks::shared<vorn::Launches>("launches lock");
  locks::Shared<inbox::Inbox> inbox = locks::shared<inbox::Inbox>("inbox lock", clock, inbox_fixture::rules());
  locks::Shared<vorn::Setup> setup =
      locks::shared<vorn::Setup>("setup lock", vorn::Setup{.state = vorn::SetupState::ready});
  fs::path folder = temp.dir() / "config/wendle";
  ready::ReadyAgent keeper{launcher, launches, inbox, setup, folder, clock};

  // The keeper is already built when this body runs, so the folder appears after its constructor
  // but before a test calls it.
  Ready() { fs::create_directories(folder); }

  // Works on a copy of the state, so the keeper may change while the test looks at it. Empty means
  // that no agent is kept.
  std::optional<WarmState> warm_state() {
    auto keep = keeper.state();
    return keep.warm ? std::optional(keep.warm->state) : std::nullopt;
  }
  // Waits for the state and the record together. The start runs on another thread, and the tests
  // read the file or drop the agent straight after this.
  bool becomes_ready() {
    return eventually([&] { return warm_state() == WarmState::ready && fs::exists(keeper.record_path()); });
  }
  // Returns a copy made under the lock; a reference would be used after the lock is released.
  std::vector<vorn::Launch> launch_list() {
    return launches->with([](vorn::Launches& l) { return l; });
  }
  // Asks for the list the inbox shows, so a hidden agent gives false even though the inbox knows
  // it.
  bool listed(const std::string& name) {
    return inbox->with([&](inbox::Inbox& in) {
      auto all = in.listed();
      return std::ranges::any_of(all, [&](const inbox::Entry& e) { return e.target == name; });
    });
  }
  // The launcher is scripted and opens no real terminal, so the inbox learns of an agent only when
  // a test adds it here.
  void add_agent(const std::string& name, const std::string& pane) {
    inbox->with([&](inbox::Inbox& in) {
      in.upsert(panex::Origin::Vorn, inbox_fixture::agent(pane, name, panex::AgentState::Idle), std::nullopt);
    });
  }
};

TEST_F(Ready, NoWishStartsNothing) {
  keeper.tick();
  EXPECT_TRUE(launcher->calls().empty());
  EXPECT_FALSE(keeper.name());
}

// The folder gives "my-app", which the inbox already has, so the new agent becomes "my-app-2". The
// calls show the order: open the terminal, start the agent in its pane, wait until it is ready. No
// model was wished for, so the record has no such key.
TEST_F(Ready, AWishStartsAHiddenAgentAndRecordsIt) {
  add_agent("my-app", "%50");
  keeper.want("/src/my app", "claude", std::nullopt);
  ASSERT_TRUE(becomes_ready());
  EXPECT_EQ(keeper.name(), "my-app-2");
  EXPECT_EQ(launcher->calls(),
            (std::vector<std::string>{"open /src/my app my-app-2", "start my-app-2 claude %1 -", "wait my-app-2 60"}));
  EXPECT_EQ(panex_test::read_file(keeper.record_path()),
            R"({"name":"my-app-2","folder":"/src/my app","kind":"claude","workspace_id":"w1","pane_id":"%1"})");
  add_agent("my-app-2", "%1");
  EXPECT_FALSE(listed("my-app-2")) << "hidden while it waits";
  // 0 is the answer for a ready agent that fits the request, 2 the answer when the model differs.
  EXPECT_EQ(keeper.readiness("/src/my app", "claude", std::nullopt), 0);
  EXPECT_EQ(keeper.readiness("/src/my app", "claude", "opus"), 2);
  // A tick with the same wish keeps it.
  keeper.tick();
  // Still the three calls of the first start.
  EXPECT_EQ(launcher->calls().size(), 3u);
}

// The last part of the path is put in lower case and each run of other characters becomes one
// hyphen, with none left at the ends: "My Project (beta)!" gives "my-project-beta". Leading digits
// go as well, so "2024 plans" gives "plans". When nothing is left, the name is "agent".
TEST_F(Ready, NamesFromTheFolder) {
  struct Case {
    const char* folder;
    const char* name;
  } cases[] = {{"/", "agent"},
               {"/src/!!!/", "agent"},
               {"/src/My Project (beta)!", "my-project-beta"},
               {"/src/2024 plans", "plans"}};
  for (const auto& c : cases) {
    keeper.want(c.folder, "codex", std::nullopt);
    ASSERT_TRUE(eventually([&] { return keeper.name() == c.name; })) << c.folder;
    // Lets this start finish before the next wish replaces the agent.
    ASSERT_TRUE(becomes_ready());
  }
}

TEST_F(Ready, ClaimOfAReadyAgentTypesTheRequestAndHandsItOver) {
  keeper.want("/src/app", "claude", "opus");
  ASSERT_TRUE(becomes_ready());
  // A request without a model is not a wildcard: it doesn't match an agent started with "opus". A
  // refused claim leaves the agent where it is for the next one.
  EXPECT_FALSE(keeper.claim("/src/app", "claude", std::nullopt, "fix it").name) << "another model";
  EXPECT_FALSE(keeper.claim("/src/web", "claude", "opus", "fix it").name) << "another folder";
  add_agent("app", "%1");
  EXPECT_FALSE(listed("app"));
  // The next agent, started by the claim's tick, waits to be ready until
  // the record is checked: once ready it writes its own.
  launcher->hold_ready();
  auto claimed = keeper.claim("/src/app", "claude", "opus", "fix it");
  ASSERT_EQ(claimed.name, "app");
  EXPECT_TRUE(launcher->called("prompt app fix it"));
  // The record goes with the claim, because adopt() would otherwise take the task's agent for a
  // waiting one in a later run.
  EXPECT_FALSE(fs::exists(keeper.record_path()));
  EXPECT_TRUE(listed("app")) << "shown as the task's agent";
  // The tick after the claim starts the next one for the same wish.
  EXPECT_TRUE(launcher->until_called("open /src/app app-2"));
  launcher->let_ready();
  EXPECT_TRUE(becomes_ready());
}

// Between the claim and the inbox's first sight of the agent, just the keeper knows that "app" is
// taken. It remembers such names in handed; without that the next agent would be called "app"
// again.
TEST_F(Ready, TheNextAgentAvoidsANameHandedOverBeforeTheInboxListsIt) {
  keeper.want("/src/app", "claude", std::nullopt);
  ASSERT_TRUE(becomes_ready());
  ASSERT_EQ(keeper.claim("/src/app", "claude", std::nullopt, "fix it").name, "app");
  EXPECT_TRUE(launcher->until_called("open /src/app app-2"));
  ASSERT_TRUE(becomes_ready());
  // Once the inbox lists it, the name needs no keeping.
  add_agent("app", "%1");
  ASSERT_EQ(keeper.claim("/src/app", "claude", std::nullopt, "more").name, "app-2");
  EXPECT_TRUE(launcher->until_called("open /src/app app-3"));
  // "app" was dropped from the set once the inbox had it, so the set doesn't grow with each claim.
  // "app-2" is still in it, as the inbox hasn't seen that one.
  EXPECT_EQ(keeper.state().handed, (std::set<std::string>{"app-2"}));
}

// The same set also takes names the keeper didn't give out itself. "app" is blocked before the
// first wish, so that wish starts at "app-2".
TEST_F(Ready, ANameALaunchGaveIsKeptFreeUntilTheInboxListsIt) {
  keeper.keep_free("app");
  keeper.want("/src/app", "claude", std::nullopt);
  EXPECT_TRUE(launcher->until_called("open /src/app app-2"));
  ASSERT_TRUE(becomes_ready());
  add_agent("app", "%1");
  ASSERT_EQ(keeper.claim("/src/app", "claude", std::nullopt, "more").name, "app-2");
  EXPECT_TRUE(launcher->until_called("open /src/app app-3"));
  EXPECT_EQ(keeper.state().handed, (std::set<std::string>{"app-2"}));
}

// An agent that is still starting can be claimed once. The claim gives the name at once and leaves
// the request with the start thread, and an entry in the launches stands for it until the request
// is typed. A second claim gets no name, because one request is already waiting.
TEST_F(Ready, ClaimWhileStartingShowsALaunchUntilTheRequestIsTyped) {
  launcher->hold_ready();
  keeper.want("/src/app", "claude", std::nullopt);
  // Makes sure the start has reached its wait, so the claim below meets an agent that is starting
  // and not yet ready.
  ASSERT_TRUE(launcher->until_called("wait app 60"));
  auto claimed = keeper.claim("/src/app", "claude", std::nullopt, "add tests");
  ASSERT_EQ(claimed.name, "app");
  auto shown = launch_list();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].state, vorn::LaunchState::starting);
  EXPECT_EQ(keeper.readiness("/src/app", "claude", std::nullopt), 2) << "a request waits for it";
  EXPECT_FALSE(keeper.claim("/src/app", "claude", std::nullopt, "again").name);
  launcher->let_ready();
  ASSERT_TRUE(launcher->until_called("prompt app add tests"));
  // The start thread removes the entry after it types the request, so this has to be waited for.
  EXPECT_TRUE(eventually([&] { return launch_list().empty(); }));
  // The start thread's tick after the request starts the next agent; once
  // that one is kept, no keeper thread still reads the test's settings.
  EXPECT_TRUE(launcher->until_called("open /src/app app-2"));
  EXPECT_TRUE(becomes_ready());
}

// The request was accepted, so the failure has to be shown: the entry stays and turns to failed,
// with the launcher's own error in its message, and the half-started terminal is closed.
TEST_F(Ready, AFailedStartAWaitingRequestWaitedForShowsFailed) {
  launcher->hold_ready();
  // Both the hold and the failure are set before the wish, as the start thread begins right away.
  // The hold keeps the failure back until the claim is in.
  launcher->fail("wait", "gone");
  keeper.want("/src/app", "claude", std::nullopt);
  ASSERT_TRUE(launcher->until_called("wait app 60"));
  ASSERT_TRUE(keeper.claim("/src/app", "claude", std::nullopt, "add tests").name);
  launcher->let_ready();
  ASSERT_TRUE(eventually([&] {
    auto l = launch_list();
    return l.size() == 1 && l[0].state == vorn::LaunchState::failed;
  }));
  EXPECT_EQ(launch_list()[0].message, "It didn't become ready (panex failed: gone). Closed its terminal.");
  EXPECT_TRUE(launcher->called("close w1"));
}

// The first failure is followed by a pause of 20 seconds, the second by one of 40. After the
// third, neither an hour nor the same wish again brings a new try; a wish for another folder does.
TEST_F(Ready, FailuresPauseThenStopUntilTheWishChanges) {
  launcher->fail("open", "down");
  // Counts tries by their first call, since a failing open ends the start there.
  const auto opens = [&] {
    auto calls = launcher->calls();
    return std::ranges::count_if(calls, [](const std::string& c) { return c.starts_with("open "); });
  };
  // A tick does nothing new while the failed agent is still held, so the loop waits until it is
  // gone.
  const auto settled = [&] { return eventually([&] { return !keeper.state().warm; }); };
  keeper.want("/src/app", "claude", std::nullopt);
  ASSERT_TRUE(eventually([&] { return keeper.state().failures == 1; }));
  for (auto [wait, failures] : {std::pair{20s, 2u}, {40s, 3u}}) {
    keeper.tick();
    // In the first round one open has been made and the tick adds none; in the second it is two.
    EXPECT_EQ(opens(), failures - 1) << "paused";
    clock.advance(wait + 1s);
    keeper.tick();
    ASSERT_TRUE(eventually([&] { return keeper.state().failures == failures; }));
    ASSERT_TRUE(settled());
  }
  clock.advance(3600s);
  keeper.tick();
  keeper.want("/src/app", "claude", std::nullopt);
  EXPECT_EQ(opens(), 3) << "three failures in a row stop it";
  launcher->heal("open");
  keeper.want("/src/web", "claude", std::nullopt);
  EXPECT_TRUE(becomes_ready());
}

// The program is looked for before a terminal is opened, so the launcher has no calls to show. It
// still counts as a failure and follows the same pause, which 21 seconds just pass. The chosen
// name is released, so a real agent called "app" is shown.
TEST_F(Ready, AMissingProgramOpensNothingAndPauses) {
  launcher->fail("missing", "Claude Code isn't installed.");
  keeper.want("/src/app", "claude", std::nullopt);
  ASSERT_TRUE(eventually([&] { return keeper.state().failures == 1 && !keeper.state().warm; }));
  EXPECT_TRUE(launcher->calls().empty()) << "no terminal opened";
  EXPECT_TRUE(launch_list().empty());
  EXPECT_FALSE(fs::exists(keeper.record_path()));
  add_agent("app", "%1");
  EXPECT_TRUE(eventually([&] { return listed("app"); })) << "its name isn't kept hidden";
  keeper.tick();
  EXPECT_EQ(keeper.state().failures, 1u) << "paused";
  launcher->heal("missing");
  clock.advance(21s);
  keeper.tick();
  EXPECT_TRUE(becomes_ready());
}

// The keeper reads the setting at its tick, so turning it off has an effect there and not before.
// The agent is forgotten, its record removed and its terminal closed.
TEST_F(Ready, TurningKeepAgentReadyOffLetsItGo) {
  keeper.want("/src/app", "claude", std::nullopt);
  ASSERT_TRUE(becomes_ready());
  ASSERT_TRUE(settings::update([](settings::Settings& s) { s.keep_agent_ready = false; }));
  keeper.tick();
  EXPECT_FALSE(keeper.name());
  EXPECT_FALSE(fs::exists(keeper.record_path()));
  EXPECT_TRUE(launcher->until_called("close w1"));
}

// Stopping lets the waiting agent go and also blocks new ones: a wish made afterwards gives no
// name.
TEST_F(Ready, StoppedTerminalsRetireItAndStartNothing) {
  keeper.want("/src/app", "claude", std::nullopt);
  ASSERT_TRUE(becomes_ready());
  setup->with([](vorn::Setup& s) { s.stop = true; });
  keeper.tick();
  EXPECT_FALSE(keeper.name());
  EXPECT_TRUE(launcher->until_called("close w1"));
  keeper.want("/src/web", "claude", std::nullopt);
  EXPECT_FALSE(keeper.name());
}

// An adopted agent counts as ready with no launcher call. No wish is made here, so the record's
// folder and kind serve as one when the agent has to be replaced.
TEST_F(Ready, AdoptsTheRecordedAgentAndLetsItGoWhenItsPaneIsGone) {
  panex_test::write_file(keeper.record_path(),
                         R"({"name":"app","folder":"/src/app","kind":"codex","workspace_id":"w7","pane_id":"%7"})");
  keeper.adopt();
  EXPECT_EQ(keeper.name(), "app");
  EXPECT_EQ(keeper.readiness("/src/app", "codex", std::nullopt), 0);
  keeper.tick();
  EXPECT_TRUE(launcher->calls().empty()) << "kept for its first 8 seconds";
  // One second past the time in which a missing pane is tolerated. The inbox never listed %7, so
  // this tick lets the agent go and starts another, which gets the freed name "app".
  clock.advance(9s);
  keeper.tick();
  EXPECT_TRUE(launcher->until_called("close w7"));
  EXPECT_TRUE(launcher->until_called("open /src/app app"));
  ASSERT_TRUE(becomes_ready());
  // Old and new share one name, so closing w7 must not take away the hiding that now belongs to
  // the new agent in %1.
  add_agent("app", "%1");
  EXPECT_FALSE(listed("app")) << "the old copy's let-go leaves the new one hidden";
}

// The model may be missing or null, and unknown keys are ignored. The other fields are required
// and must be strings. A repeated key, text after the object or an array makes the whole record
// unreadable, and nothing is adopted from part of it.
TEST(ReadyRecord, Parse) {
  struct Case {
    const char* text;
    bool read;
  } cases[] = {
      {R"({"name":"a","folder":"/f","kind":"claude","model":"opus","workspace_id":"w","pane_id":"%1"})", true},
      {R"({"name":"a","folder":"/f","kind":"claude","model":null,"workspace_id":"w","pane_id":"%1","x":1})", true},
      {R"({"name":"a","folder":"/f","kind":"claude","workspace_id":"w"})", false},
      {R"({"name":"a","name":"b","folder":"/f","kind":"claude","workspace_id":"w","pane_id":"%1"})", false},
      {R"({"name":1,"folder":"/f","kind":"claude","workspace_id":"w","pane_id":"%1"})", false},
      {R"({"name":"a","folder":"/f","kind":"claude","workspace_id":"w","pane_id":"%1"} x)", false},
      {R"(["a","/f","claude",null,"w","%1"])", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ready::Kept::parse(c.text).has_value(), c.read) << c.text;
  // The values are given by position, in the order of the fields. The model is set so that the
  // round trip covers the optional field too.
  ready::Kept kept{"a", "/f", "claude", "opus", "w", "%1"};
  EXPECT_EQ(ready::Kept::parse(kept.text()), kept);
}

}  // namespace

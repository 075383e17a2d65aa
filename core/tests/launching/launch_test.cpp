// Launching a new agent through router.send "__new__": the checks and
// their order, the names it picks, and the launch thread's records with a
// scripted launcher.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "launching/launching.h"
#include "support/ops_service.h"

namespace {

using namespace std::chrono_literals;
using launch_test::eventually;
using Json = nlohmann::json;

// Sends go through the service's real call path. The parameters are taken by value, so adding the
// target doesn't alter the caller's table of cases.
struct Launch : ::testing::Test, launch_test::OpsService {
  Json send(Json params) {
    params["target"] = "__new__";
    return call("router.send", params);
  }
};

TEST_F(Launch, ChecksInOrder) {
  // One name is held by an agent in the inbox and one by a launch under way, since both sources
  // must refuse it. The failed launch is there to show that it holds nothing.
  add_agent(panex::Origin::Yours, "busy", "%3", panex::AgentState::Working, "claude", "/src/app");
  service.launches().with([](vorn::Launches& l) {
    l.push_back({.name = "going", .state = vorn::LaunchState::starting});
    l.push_back({.name = "broke", .state = vorn::LaunchState::failed, .message = "no"});
  });
  const std::string invalid =
      "Names use lowercase letters, digits, - or _, start with a letter, and are at most 32 characters.";
  // Each row passes the checks before the one it names, so its outcome shows where the request
  // stops. The first has a bad name and an unknown kind yet only asks for confirmation. Kinds are
  // matched by case, so "Codex" is unknown, and 33 letters is one more than a name may have.
  struct Case {
    Json params;
    std::string outcome;
    std::string message;
  } cases[] = {
      // Without confirm the default name and Claude Code are proposed, whatever was asked.
      {{{"text", "go"}, {"name", "Bad Name"}, {"kind", "nope"}},
       "needs_confirm",
       "Start a new agent for this request?"},
      {{{"text", "go"}, {"confirm", true}, {"kind", "Codex"}},
       "unknown_kind",
       "Can't start a \"Codex\" agent yet \u2014 its questions aren't understood, so you couldn't answer it."},
      {{{"text", "go"}, {"confirm", true}, {"name", std::string(33, 'a')}}, "name_invalid", invalid},
      {{{"text", "go"}, {"confirm", true}, {"name", "9lives"}}, "name_invalid", invalid},
      {{{"text", "go"}, {"confirm", true}, {"name", "-x"}}, "name_invalid", invalid},
      {{{"text", "go"}, {"confirm", true}, {"name", "\u00e9t\u00e9"}}, "name_invalid", invalid},
      {{{"text", "go"}, {"confirm", true}, {"name", "going"}},
       "name_taken",
       "An agent named \"going\" is already running. Pick another name."},
      {{{"text", "go"}, {"confirm", true}, {"name", "busy"}},
       "name_taken",
       "An agent named \"busy\" is already running. Pick another name."},
  };
  for (const auto& c : cases) {
    Json got = send(c.params);
    EXPECT_EQ(got["outcome"], c.outcome) << c.params;
    EXPECT_EQ(got["message"], c.message) << c.params;
  }
  // The proposed name is the last part of the current pane's folder, "app" from "/home/me/app",
  // and not the "x" that was asked for.
  Json asked = send({{"text", "go"}, {"name", "x"}});
  EXPECT_EQ(asked, Json::parse(R"({"outcome":"needs_confirm","message":"Start a new agent for this request?",
      "name":"app","kind":"claude","kinds":["claude","codex","vibe","opencode","grok"],"directory":"/home/me/app"})"));
  // A failed launch of the same name doesn't stop a new one; a one-letter name is valid.
  EXPECT_EQ(send({{"text", "go"}, {"confirm", true}, {"name", "broke"}})["outcome"], "starting");
  // Name and kind are trimmed before they are checked, so " a " becomes the target "a".
  EXPECT_EQ(send({{"text", "go"}, {"confirm", true}, {"name", " a "}, {"kind", " codex "}}),
            (Json{{"outcome", "starting"}, {"target", "a"}}));
  // The reply comes before the launch thread has done its work, so the call is waited for. The
  // pane number is left open because the launch of "broke" runs at the same time and either may
  // get its terminal first.
  EXPECT_TRUE(launcher->until([](const auto& calls) {
    return std::ranges::any_of(calls, [](const std::string& c) { return c.starts_with("start a codex %"); });
  }));
}

TEST_F(Launch, NotReadyAndNoFolder) {
  // The refusal repeats the setup's own message, so the person reads how far it has got.
  setup->with([](vorn::Setup& s) {
    s.state = vorn::SetupState::working;
    s.message = "Getting Vorn's terminals ready\u2026";
  });
  EXPECT_EQ(send({{"text", "go"}, {"confirm", true}}),
            (Json{{"outcome", "not_ready"}, {"message", "Getting Vorn's terminals ready\u2026"}}));
  setup->with([](vorn::Setup& s) { s.state = vorn::SetupState::ready; });
  // All three sources of a folder have to fail for this outcome: the directory is blank, the pane
  // can't be read and the environment has no home.
  launcher->fail("current_pane", "down");
  // Static storage makes the environment outlast the fixture's service, which is destroyed after
  // the locals of this body.
  static const env::Fixed no_home;
  service.use_env(no_home);
  EXPECT_EQ(send({{"text", "go"}, {"confirm", true}, {"directory", "   "}}),
            (Json{{"outcome", "no_folder"}, {"message", "There's no folder to start the agent in."}}));
}

TEST_F(Launch, AMissingProgramIsRefusedBeforeATerminalOpens) {
  const std::string missing = "Codex isn't installed: there's no codex on the search path.";
  launcher->fail("missing", missing);
  EXPECT_EQ(send({{"text", "go"}, {"confirm", true}, {"kind", "codex"}, {"directory", "/src/app"}}),
            (Json{{"outcome", "not_installed"}, {"message", missing}}));
  // The refusal comes before a launch record is made, so there is no failed launch left to show or
  // clear away.
  EXPECT_TRUE(launches().empty());
  EXPECT_TRUE(launcher->calls().empty());
}

TEST_F(Launch, TheFolderComesFromTheDirectoryThenThePaneThenHome) {
  // Without confirm nothing is launched, and the proposal shows which folder was chosen. Spaces
  // around a path are kept, as they may be part of it, but a directory of spaces alone counts as
  // none given.
  EXPECT_EQ(send({{"text", "go"}, {"directory", " /src/x "}})["directory"], " /src/x ") << "not trimmed";
  EXPECT_EQ(send({{"text", "go"}, {"directory", "  "}})["directory"], "/home/me/app");
  launcher->cwd.reset();
  EXPECT_EQ(send({{"text", "go"}})["directory"], temp.dir().string());
}

TEST_F(Launch, DefaultNamesAvoidInboxLaunchesAndTheReadyAgent) {
  add_agent(panex::Origin::Yours, "app", "%3", panex::AgentState::Idle, "claude", "/src/app");
  service.launches().with([](vorn::Launches& l) { l.push_back({.name = "app-2"}); });
  // "app" is held by the inbox and "app-2" by a launch record, so the count goes on to 3. The
  // slash at the end is ignored; the root has no last part to use, so the name falls back to
  // "agent".
  EXPECT_EQ(launching::default_agent_name(service, "/src/app/"), "app-3");
  EXPECT_EQ(launching::default_agent_name(service, "/"), "agent");
}

// The agent kept ready keeps its name once handed to a task, until the
// inbox lists it: a launch meanwhile takes neither it nor the next one's.
TEST_F(Launch, ANewAgentAvoidsTheNamesTheReadyAgentKeeperHolds) {
  auto& keeper = service.ready();
  keeper.want("/src/app", "claude", std::nullopt);
  // The claim has to wait until the kept agent is ready, and the keeper gets there on its own
  // time.
  ASSERT_TRUE(eventually([&] { return keeper.readiness("/src/app", "claude", std::nullopt) == 0; }));
  ASSERT_EQ(keeper.claim("/src/app", "claude", std::nullopt, "fix it").name, "app");
  // After the claim the keeper opens its next agent as "app-2". Waiting for that call makes sure
  // both names are held before the launch below picks one.
  ASSERT_TRUE(launcher->until_called("open /src/app app-2"));
  EXPECT_EQ(send({{"text", "go"}, {"confirm", true}, {"directory", "/src/app"}}),
            (Json{{"outcome", "starting"}, {"target", "app-3"}}));
  // "app-3" now counts as taken too, first by its launch record and, once the launch is through,
  // by the keeper's list of handed names.
  EXPECT_EQ(launching::default_agent_name(service, "/src/app"), "app-4");
  EXPECT_EQ(send({{"text", "go"}, {"confirm", true}, {"name", "app"}, {"directory", "/src/app"}})["outcome"],
            "name_taken");
}

// Launches sent at the same moment each get a name of their own: a picked
// one, or the asked one for only one of them.
TEST_F(Launch, LaunchesAtOnceNeverShareAName) {
  // A launch that succeeds removes its record. Holding the agents short of ready keeps the records
  // in place, so that they can be counted against the names in each round.
  launcher->hold_ready();
  for (int round = 0; round < 20; ++round) {
    for (const bool asked : {false, true}) {
      std::vector<Json> replies(4);
      // Counts the senders that haven't arrived yet. Each one lowers it and spins until it reaches
      // zero, so the four requests go out as close together as possible and a gap between choosing
      // and recording a name would show.
      std::atomic<int> waiting = static_cast<int>(replies.size());
      std::vector<std::thread> senders;
      // Each thread writes only its own element, and the vector isn't resized while they run, so
      // the replies need no lock.
      for (auto& reply : replies)
        senders.emplace_back([&, asked] {
          Json params = {{"text", "go"}, {"confirm", true}, {"directory", "/src/app"}};
          if (asked) params["name"] = "ann";
          for (--waiting; waiting > 0;) std::this_thread::yield();
          reply = send(params);
        });
      for (auto& sender : senders) sender.join();
      std::set<std::string> names;
      int started = 0;
      for (const auto& reply : replies)
        if (reply["outcome"] == "starting") {
          ++started;
          names.insert(reply["target"].get<std::string>());
        } else {
          EXPECT_EQ(reply["outcome"], "name_taken") << reply;
        }
      // With "ann" asked for by all four, one starts and three are told the name is taken. With no
      // name asked for, all four start under different names.
      EXPECT_EQ(started, asked ? 1 : 4) << "round " << round;
      EXPECT_EQ(names.size(), static_cast<std::size_t>(started)) << "round " << round;
      EXPECT_EQ(launches().size(), names.size());
      // Without this "ann" would still be taken in the next round, where one start is expected
      // again.
      service.launches().with([](vorn::Launches& l) { l.clear(); });
    }
  }
  launcher->let_ready();
}

TEST_F(Launch, TheThreadOpensStartsWaitsAndTypes) {
  ASSERT_EQ(send({{"text", "fix the tests"}, {"confirm", true}, {"name", "ann"}, {"directory", "/src/app"}})["outcome"],
            "starting");
  ASSERT_TRUE(launcher->until_called("prompt ann fix the tests"));
  // The record goes only after the prompt has been typed, so it may still be there for a moment
  // when the prompt is seen.
  EXPECT_TRUE(eventually([&] { return launches().empty(); }));
  EXPECT_EQ(launcher->calls(), (std::vector<std::string>{"open /src/app ann", "start ann claude %1 -", "wait ann 60",
                                                         "prompt ann fix the tests"}));
  EXPECT_TRUE(service.ready().state().handed.contains("ann")) << "kept from the ready agent";
}

TEST_F(Launch, FailuresOfTheThread) {
  // What happens to the terminal depends on how far the launch got. If opening fails there is none
  // to close; after a failed start or wait it is closed. It stays open when the agent asks
  // something first or only the prompt failed, because the person can still use that agent.
  struct Case {
    const char* fails;
    bool asks_first;
    std::string message;
    bool closed;
  } cases[] = {
      {"open", false, "Couldn't open a terminal for it (panex failed: x).", false},
      {"start", false, "Couldn't start it (panex failed: x). Closed its terminal.", true},
      {"wait", false, "It didn't become ready (panex failed: x). Closed its terminal.", true},
      {"wait", true, "Your request wasn't sent: it never became ready (panex failed: x). Send it again from the inbox.",
       false},
      {"prompt", false, "Your request wasn't sent (panex failed: x). Send it again from the inbox.", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A launcher of its own for each case keeps its calls apart, so a close in one case can't be
    // taken for a close in the next.
    auto scripted = std::make_shared<launch_test::ScriptedLauncher>();
    scripted->fail(c.fails, "x");
    scripted->asks_first = c.asks_first;
    service.use_launcher(scripted);
    const std::string name = "n" + std::to_string(++n);
    // The launch is run directly on this thread, without the send that would have made the record,
    // so the record is put in first. The names differ because failed records stay.
    service.launches().with([&](vorn::Launches& l) { vorn::set_launch(l, {.name = name}); });
    launching::run_launch(service, "/src/app", name, "claude", std::nullopt, "go");
    auto record = launch(name);
    ASSERT_TRUE(record) << c.fails;
    EXPECT_EQ(record->state, vorn::LaunchState::failed) << c.fails;
    EXPECT_EQ(record->message, c.message) << c.fails;
    EXPECT_EQ(scripted->called("close w1"), c.closed) << c.fails;
    if (c.asks_first) {
      // An agent with a question of its own waits on a person, so it gets 1800 seconds where the
      // plain launch above gets 60.
      EXPECT_TRUE(scripted->called("wait " + name + " 1800"));
    }
  }
}

TEST_F(Launch, ABlankRequestStartsTheAgentAndTypesNothing) {
  service.launches().with([&](vorn::Launches& l) { vorn::set_launch(l, {.name = "ann"}); });
  launching::run_launch(service, "/src/app", "ann", "claude", std::nullopt, "  \n");
  // An empty list means success here, since a failed launch would have left its record behind.
  EXPECT_TRUE(launches().empty());
  for (const auto& c : launcher->calls()) EXPECT_FALSE(c.starts_with("prompt")) << c;
}

}  // namespace

/*
 * Calls the service's methods by name with JSON params, the way a client would, and compares the
 * answer or the failure's code and words. make_service gives each test a fresh service over its
 * own shared parts, and parsed turns literals into params and expected answers. State is set up or
 * checked behind the service's back, through the same locked inbox, launches and setup that the
 * handlers use, so a lock must be let go before the next dispatch. Tests that save settings create
 * a TempHome first and keep it to their end, because handlers read the saved choices back.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>

#include "support/inbox_fixture.h"
#include "base/json/read.h"
#include "panex/server.h"
#include "support/panex_fake.h"
#include "parts/parts.h"
#include "service/dispatch.h"
#include "service/quit_requests.h"
#include "service/service.h"
#include "service/setup_requests.h"
#include "settings/settings.h"

namespace {

using Json = nlohmann::json;
using panex_test::FakePanex;

// Default arguments are evaluated at each call, so a service made without an inbox gets a new,
// empty one. A test that passes its own inbox keeps a handle on the same one, and can fill it
// before a call and look into it afterwards.
service::Service make_service(panex::Flockets flockets = {},
                              locks::Shared<inbox::Inbox> inbox = locks::shared<inbox::Inbox>("inbox lock")) {
  return service::Service(std::move(inbox), std::move(flockets), locks::shared<vorn::Setup>("setup lock"),
                          locks::shared<panex::Size>("size lock"), std::make_shared<service::Secret>(),
                          locks::shared<talk::Talk>("talk lock"));
}

// A literal that doesn't parse fails the test with its text and gives null, so the caller goes on
// with a harmless value instead of reading an empty result.
Json parsed(const char* text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : Json();
}

std::string not_built(std::string_view method) {
  return fmt::format("{} isn't built into this version of Vorn's service yet.", method);
}

// Names match exactly: another case, a space on either side, a trailing line break, a bare family
// such as "inbox" or a cut-off "task.commi" are all unknown. The failure repeats the name as it
// came, without trimming, so "inbox.list " keeps its space in the message.
TEST(ServiceDispatch, UnknownNames) {
  auto service = make_service();
  for (const char* name : {"Inbox.list", "inbox.list ", " inbox.list", "inbox.", "inbox", "settings", "",
                           "conductor.stop", "conductor.", "conductor", "git.", "git.prs", "task.prs", "task.pr_",
                           "task.commit_previews", "task.commi", "snapshot.restore_all", "inbox.answer\n"}) {
    auto got = service.dispatch(name, Json::object());
    ASSERT_FALSE(got) << name;
    EXPECT_EQ(got.error(), (service::Failure{"unknown_method", std::string("no method ") + name})) << name;
  }
}

// Each method reaches its own handler, which reads the method's record:
// params of the wrong shape name it, fitting params pass.
TEST(ServiceDispatch, EveryMethodReadsItsRecord) {
  // A row is one method with the record its params are read into. The record's name is checked
  // through the type error for null, so a method wired to another record fails here even if both
  // records have the same fields.
  struct Case {
    const char* method;
    const char* record;
    const char* good;                      // params the record takes
    const char* answer = "not_built_yet";  // the handler's failure for them ("ok": none)
  } cases[] = {
      {"inbox.answer", "TargetParams", "{}", "bad_params"},
      {"inbox.toggle", "TargetParams", R"({"target":"a","question":"q","key":1})", "stale"},
      {"inbox.submit", "TargetParams", "{}", "bad_params"},
      {"inbox.screen", "TargetParams", "{}", "no_such_agent"},
      {"inbox.allow_reads", "ReadsParams", R"({"questions":[]})", "bad_params"},
      {"allow.add", "AllowParams", R"({"target":"a","question":"q"})", "stale"},
      {"agent.move", "TargetParams", "{}", "no_such_agent"},
      {"agent.chat", "TargetParams", "{}", "no_such_agent"},
      {"agent.suggest", "TargetParams", "{}", "no_such_agent"},
      {"agent.type", "TypeParams", R"({"target":"a","text":"hi"})", "no_such_agent"},
      {"agent.interrupt", "TargetParams", R"({"source":"phone"})", "no_such_agent"},
      {"agent.interrupt", "TargetParams", R"({"source":"voice"})", "no_such_agent"},
      // No terminal of the test's own pane server opens, and no Grok is installed.
      {"agents.install", "AgentSetupParams", R"({"kind":"codex"})", "setup_failed"},
      {"agents.sign_in", "AgentSetupParams", R"({"kind":"grok"})", "setup_failed"},
      {"agents.cancel", "AgentSetupParams", R"({"kind":"open_code"})", "ok"},
      {"talk.ask", "TalkAskParams", R"({"from":"a","to":"b","text":"t"})", "no_agent"},
      {"talk.decide", "DecideParams", R"({"message":1,"action":"send"})", "talk_refused"},
      {"talk.stop", "ThreadParams", R"({"thread":"t1"})", "talk_refused"},
      {"talk.resume", "ThreadParams", R"({"thread":"t1"})", "talk_refused"},
      {"talk.dismiss", "ThreadParams", R"({"thread":"t1"})", "talk_refused"},
      {"terminal.size", "SizeParams", R"({"cols":80,"rows":24})", "panex_failed"},
      {"router.preview", "PreviewParams", "{}", "ok"},
      {"router.send", "SendParams", "{}", "ok"},
      {"task.plan", "PlanTaskParams", R"({"text":"t"})", "ok"},
      {"task.route", "RouteTaskParams", R"({"text":"t"})", "ok"},
      {"task.start", "Start", R"({"folder":"/f","prompt":"p","agent_kind":"codex"})", "not_built"},
      {"task.retry", "TaskParams", R"({"task_id":"t1-1"})", "not_built"},
      {"task.recap", "TaskParams", R"({"task_id":"t1-1"})", "not_built"},
      {"task.changes", "TaskParams", R"({"task_id":"t1-1"})", "not_built"},
      {"task.dismiss", "TaskParams", R"({"task_id":"t1-1"})", "ok"},
      {"task.review", "ReviewParams", R"({"task_id":"t1-1","comments":[]})", "bad_review"},
      {"task.commit_preview", "TaskOnly", R"({"task_id":"t"})", "no_task"},
      {"task.commit", "CommitParams", R"({"task_id":"t","paths":[],"subject":"s"})", "no_task"},
      {"task.pr_preview", "TaskOnly", R"({"task_id":"t"})", "no_task"},
      {"task.pr", "TaskPull", R"({"task_id":"t","title":"x","way":"gh"})", "no_task"},
      {"git.branch_state", "BranchOnly", R"({"folder":"/f","branch":"b"})", "bad_folder"},
      {"git.pr_preview", "BranchOnly", R"({"folder":"/f","branch":"b"})", "bad_folder"},
      {"git.pr", "BranchPull", R"({"folder":"/f","branch":"b","title":"x","way":"browser"})", "bad_folder"},
      {"conductor.split", "SplitParams", R"({"goal":" "})", "ok"},
      {"conductor.start", "StartParams", R"({"goal":"g","parts":[]})", "conductor_refused"},
      {"conductor.start_anyway", "PartParams", R"({"run_id":"c1-1","part":0})", "conductor_refused"},
      {"conductor.retry", "PartParams", R"({"run_id":"c1-1","part":1})", "conductor_refused"},
      {"conductor.changes", "RunParams", R"({"run_id":"c1-1"})", "conductor_refused"},
      {"conductor.dismiss", "RunParams", R"({"run_id":"c1-1"})", "conductor_refused"},
      {"conductor.together", "RunParams", R"({"run_id":"c1-1"})", "conductor_refused"},
      {"conductor.diff", "DiffParams", R"({"run_id":"c1-1","root":"/r","path":"a"})", "conductor_refused"},
  };
  // Nothing goes to a model: routing and planning answer without the network.
  panex_test::TempHome home;
  settings::Settings quiet;
  quiet.never_send_to_model = true;
  // Asserted, not just expected: if the choice can't be saved the test ends here, before a routing
  // or planning row runs without it.
  ASSERT_TRUE(quiet.save());
  // The own pane server refuses every verb: an install never opens a real terminal here.
  auto service = make_service(panex::Flockets{.yours = {}, .vorn = {.outside = true}});
  // The rows share one service and run in order, so a row that succeeds must not leave anything
  // behind that changes the answer of a later one.
  for (const auto& c : cases) {
    // Null fits no record in the table, so this failure comes from reading the params, before the
    // handler looks for an agent, task or run.
    auto wrong = service.dispatch(c.method, nullptr);
    ASSERT_FALSE(wrong) << c.method;
    EXPECT_EQ(wrong.error(),
              (service::Failure{"bad_params", fmt::format("invalid type: null, expected struct {}", c.record)}))
        << c.method;
    // Now the params can be read and the handler itself decides. The inbox is empty, so {} gets
    // agent.chat as far as no_such_agent. The same record and params give bad_params for
    // inbox.answer, which is therefore the handler's own check and not a reading error.
    auto fitting = service.dispatch(c.method, parsed(c.good));
    // Only success counts for these rows, not what the answer holds. The continue is needed
    // because everything below reads the error, which a successful result doesn't have.
    if (std::string_view(c.answer) == "ok") {
      EXPECT_TRUE(fitting) << c.method;
      continue;
    }
    ASSERT_FALSE(fitting) << c.method;
    if (std::string_view(c.answer) == "not_built_yet") {
      EXPECT_EQ(fitting.error(), (service::Failure{"not_built_yet", not_built(c.method)})) << c.method;
    } else {
      // Just the code is compared, so a handler's wording can change without touching the table.
      EXPECT_EQ(fitting.error().code, c.answer) << c.method;
    }
  }
}

// Methods without a record ignore whatever params come.
TEST(ServiceDispatch, MethodsWithoutParamsIgnoreThem) {
  // A bare string can't be read as a record, as launch.dismiss shows further down with bad_params,
  // so success here means the params were not looked at.
  auto service = make_service();
  for (const char* method : {"setup.status", "agents.setup", "task.list", "voice.words", "conductor.list"})
    EXPECT_TRUE(service.dispatch(method, "x"));
  EXPECT_TRUE(service.dispatch("inbox.list", "x"));
}

// The inbox is empty, yet watching is accepted and the target comes back as given. The answer's
// instead_of is null here although the params named "ada". Only a missing target is refused.
TEST(ServiceDispatch, WatchAnswersForAnyTarget) {
  auto service = make_service();
  EXPECT_EQ(service.dispatch("inbox.watch", parsed(R"({"target":"nobody","instead_of":"ada"})")),
            parsed(R"({"watching":"nobody","instead_of":null})"));
  // A record may also come as an array, its fields in order: "%3" is the target, and the
  // instead_of left off the end reads as null.
  EXPECT_EQ(service.dispatch("inbox.watch", parsed(R"(["%3"])")), parsed(R"({"watching":"%3","instead_of":null})"));
  EXPECT_EQ(service.dispatch("inbox.watch", parsed(R"({"instead_of":"ada"})")).error().message,
            "missing field `target`");
}

// Three launches cover the rule: "ada" failed and is named, so it goes; "bo" failed but is never
// named; "cy" is named but still starting. That leaves bo and cy, in their old order.
TEST(ServiceDispatch, DismissTakesOnlyFailedLaunchesOfThatName) {
  using vorn::Launch;
  using vorn::LaunchState;
  auto service = make_service();
  service.launches().with([](vorn::Launches& l) {
    l = {Launch{.name = "ada", .state = LaunchState::failed, .message = "It broke."},
         Launch{.name = "bo", .state = LaunchState::failed}, Launch{.name = "cy", .state = LaunchState::starting}};
  });
  // The answer is the same empty object whether a launch was removed, was kept because it is still
  // starting, or never existed, so a caller can't tell these apart. What happened shows only in
  // the list read back below.
  for (const char* target : {"ada", "cy", "nobody"})
    EXPECT_EQ(service.dispatch("launch.dismiss", Json{{"target", target}}), Json::object()) << target;
  std::vector<std::string> left;
  service.launches().with([&](vorn::Launches& l) {
    for (const auto& launch : l) left.push_back(launch.name);
  });
  EXPECT_EQ(left, (std::vector<std::string>{"bo", "cy"}));
  EXPECT_EQ(service.dispatch("launch.dismiss", "ada").error().code, "bad_params");
}

TEST(ServiceDispatch, SetupStatusAndRetry) {
  auto service = make_service();
  EXPECT_EQ(service.dispatch("setup.status", nullptr),
            parsed(R"({"message":"Getting Vorn's terminals ready…","note":null,"reason":null,"state":"working"})"));
  // The flag is checked before the call too, so its later true can only come from setup.retry.
  // Each lock() is a temporary that ends with its statement; kept in a variable it would still be
  // held when the handler needs the same lock.
  EXPECT_FALSE(service.setup().lock()->retry);
  EXPECT_EQ(service.dispatch("setup.retry", nullptr), Json::object());
  EXPECT_TRUE(service.setup().lock()->retry);
}

// The handler has to load the saved settings, change one field and save the rest again. explain
// and talk_turns are set beforehand so that a handler writing fresh settings would lose them and
// fail the test.
TEST(ServiceDispatch, QuitRememberKeepsTheOtherChoices) {
  panex_test::TempHome home;
  settings::Settings before;
  before.explain = true;
  before.talk_turns = 9;
  ASSERT_TRUE(before.save());
  auto service = make_service();
  EXPECT_EQ(service.dispatch("quit.remember", parsed(R"({"on_quit":"stop"})")), parsed(R"({"on_quit":"stop"})"));
  // Loaded anew from the saved file, so the choice must have been written and not just kept in the
  // service.
  auto after = settings::Settings::load();
  EXPECT_EQ(after.on_quit, settings::OnQuit::stop);
  EXPECT_TRUE(after.explain);
  EXPECT_EQ(after.talk_turns, 9u);
  // The words are matched with their case, so "Keep" is refused although "keep" is a choice.
  EXPECT_EQ(service.dispatch("quit.remember", parsed(R"({"on_quit":"Keep"})")).error().message,
            "unknown variant `Keep`, expected one of `ask`, `keep`, `stop`");
}

// The inbox of the small handlers' tests: two agents of the person's pane
// server, one of them asking, and one in the service's own terminals.
struct WithAgents {
  // Members are built in the order they stand: the inbox takes the clock and the service takes the
  // inbox, so this order must stay.
  clocks::Manual clock;
  locks::Shared<inbox::Inbox> inbox = locks::shared<inbox::Inbox>("inbox lock", clock, inbox_fixture::rules());
  service::Service service = make_service({}, inbox);

  WithAgents() {
    // The guard holds the lock until the constructor ends, so all three agents go in under one
    // lock and the tests start with it free.
    auto in = inbox->lock();
    // ada and cy both sit in pane "%1" but on different pane servers, so a pane id names an agent
    // only together with its origin.
    in->upsert(panex::Origin::Yours, inbox_fixture::agent("%1", "ada"), inbox_fixture::asking());
    in->upsert(panex::Origin::Yours, inbox_fixture::agent("%2", "bo"), std::nullopt);
    in->upsert(panex::Origin::Vorn, inbox_fixture::agent("%1", "cy"), std::nullopt);
  }
};

// Of the three agents only cy runs in Vorn's own terminals, so the count is 1; the second service
// has an empty inbox and counts 0. Both report "keep", since that comes from the saved settings
// and not from the service.
TEST(ServiceDispatch, QuitCheckCountsTheAgentsInVornsTerminals) {
  panex_test::TempHome home;
  settings::Settings chosen;
  chosen.on_quit = settings::OnQuit::keep;
  ASSERT_TRUE(chosen.save());
  WithAgents f;
  EXPECT_EQ(f.service.dispatch("quit.check", nullptr), parsed(R"({"running_agents":1,"on_quit":"keep"})"));
  EXPECT_EQ(make_service().dispatch("quit.check", "x"), parsed(R"({"running_agents":0,"on_quit":"keep"})"));
}

// A door built from two families answers their methods on the shared
// parts alone, and no other family's.
TEST(ServiceDispatch, ATableOfChosenFamilies) {
  panex_test::TempHome home;
  // The table holds no state of its own; it is handed the parts with each call. Its handlers can
  // therefore run without a Service around them.
  const service::MethodTable table{service::setup_methods(), service::quit_methods()};
  auto inbox = locks::shared<inbox::Inbox>("inbox lock");
  // One agent in Vorn's terminals, so that the count of 1 below proves quit.check read the inbox
  // given to these parts.
  inbox->with([](inbox::Inbox& in) { in.upsert(panex::Origin::Vorn, inbox_fixture::agent("%1", "cy"), std::nullopt); });
  parts::Parts parts(inbox, {}, locks::shared<vorn::Setup>("setup lock"), locks::shared<panex::Size>("size lock"),
                     locks::shared<talk::Talk>("talk lock"));

  EXPECT_EQ(table.dispatch(parts, "setup.retry", nullptr), Json::object());
  EXPECT_TRUE(parts.setup().lock()->retry);
  auto check = table.dispatch(parts, "quit.check", nullptr);
  ASSERT_TRUE(check);
  EXPECT_EQ((*check)["running_agents"], 1);
  // These belong to families left out of the table. They fail with the same words as a misspelt
  // name, so a door doesn't tell that the method exists elsewhere.
  for (const char* name : {"inbox.list", "terminal.size", "settings.get", "task.start"}) {
    auto got = table.dispatch(parts, name, Json::object());
    ASSERT_FALSE(got) << name;
    EXPECT_EQ(got.error(), (service::Failure{"unknown_method", std::string("no method ") + name})) << name;
  }
}

TEST(ServiceDispatch, MarkRead) {
  WithAgents f;
  EXPECT_EQ(f.service.dispatch("agent.mark_read", Json{{"target", "bo"}}), Json::object());
  EXPECT_EQ(f.service.dispatch("agent.mark_read", Json{{"target", "dee"}}).error(),
            (service::Failure{"no_such_agent", "dee is not in the inbox"}));
  // A missing target is read as an empty name and not refused as bad params, which is why the
  // message starts with a space.
  EXPECT_EQ(f.service.dispatch("agent.mark_read", Json::object()).error(),
            (service::Failure{"no_such_agent", " is not in the inbox"}));
}

TEST(ServiceDispatch, RevokeAnAllowanceOnce) {
  WithAgents f;
  // Allowing needs the id of the question being asked, so this works only for ada, the one agent
  // with a question. The allowance's id is copied out as a string and stays valid after the lock
  // is released and the allowance is gone.
  std::string id = f.inbox->with(
      [](inbox::Inbox& in) { return in.allow("ada", in.find("ada")->question->id).value().allowance.id; });
  const service::Failure gone{"no_such_allowance", "That was already taken back, or its agent has stopped."};
  EXPECT_EQ(f.service.dispatch("allow.revoke", Json{{"id", id}}), Json::object());
  EXPECT_TRUE(f.inbox->lock()->find("ada")->allowances.empty());
  // The same id a second time fails: revoking removes the allowance, so nothing is left to find.
  EXPECT_EQ(f.service.dispatch("allow.revoke", Json{{"id", id}}).error(), gone);
  EXPECT_EQ(f.service.dispatch("allow.revoke", Json{{"id", 7}}).error().message,
            "invalid type: integer `7`, expected a string");
}

// After a change the inbox explains questions exactly when the saved
// settings say so; a refused change leaves it as it was.
TEST(ServiceDispatch, SettingsSetHandsTheInboxItsExplainingFlag) {
  panex_test::TempHome home;
  WithAgents f;
  // The steps build on each other. The second asks for false but names a model that is refused, so
  // true stays; the third leaves explain out and the saved true holds; the fourth turns it off.
  struct Step {
    const char* params;
    bool ok;
    bool explaining;
  } steps[] = {
      {R"({"threshold_secs":30,"explain":true})", true, true},
      {R"({"threshold_secs":30,"explain":false,"model":"nope"})", false, true},
      {R"({"threshold_secs":30})", true, true},
      {R"({"threshold_secs":null,"explain":false})", true, false},
  };
  for (const auto& step : steps) {
    auto got = f.service.dispatch("settings.set", parsed(step.params));
    EXPECT_EQ(bool(got), step.ok) << step.params;
    if (got) {
      // An accepted change answers with the settings now in force, which must agree with the flag
      // the inbox got.
      EXPECT_EQ((*got)["explain"], step.explaining) << step.params;
    }
    EXPECT_EQ(f.inbox->lock()->explaining(), step.explaining) << step.params;
  }
}

TEST(ServiceDispatch, TerminalsStop) {
  // Each round has its own fake, so the recorded calls hold only what this round's stop sent.
  for (bool refused : {false, true}) {
    FakePanex fake;
    if (refused) {
      fake.on("server stop").fails(1, R"({"error":{"code":"busy","message":"not now"}})");
      // The agent list still answers here, so the server is plainly up and the refused stop has to
      // be reported. In the other round the list fails with not_running, and the method answers as
      // a success.
      fake.on("agent list").says(R"({"result":{"agents":[]}})");
    } else {
      fake.on("agent list").fails(1, R"({"error":{"code":"not_running","message":"gone"}})");
    }
    auto service = make_service({.yours = {}, .vorn = panex::Owned::vorn(fake.dir() / "panex.toml")});
    auto got = service.dispatch("terminals.stop", nullptr);
    if (refused) {
      EXPECT_EQ(got.error(), (service::Failure{"panex_failed", "panex refused (busy): not now"}));
    } else {
      EXPECT_EQ(got, Json::object());
    }
    // The keeper must not bring the terminals back, whatever happened.
    EXPECT_TRUE(service.setup().lock()->stop);
    // The stop goes to the "vorn" session, and it is the first call made, ahead of any look at the
    // agent list.
    EXPECT_EQ(fake.calls().at(0), (std::vector<std::string>{"--session", "vorn", "server", "stop"}));
  }
}

}  // namespace

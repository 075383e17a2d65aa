#include "model_world.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

using VornKit::AppModel;
using VornShared::AgentState;

class AppModelTest : public ::testing::Test, public ModelWorld {};

TEST_F(AppModelTest, BeforeTheFirstPollEverythingIsEmpty) {
  EXPECT_TRUE(model->inboxModel().shown().empty());
  EXPECT_TRUE(model->inboxModel().rows().empty());
  EXPECT_EQ(model->inboxModel().needsYou() + model->inboxModel().working() + model->inboxModel().done(), 0);
  EXPECT_FALSE(model->inboxModel().selected());
  EXPECT_FALSE(model->connected.get());
  EXPECT_TRUE(service.methods().empty()) << "creating the model calls nobody";
}

TEST_F(AppModelTest, APollReadsTheInboxThenTheSetUpAndTellsWhetherTheAppNotifies) {
  std::vector<VornShared::InboxList> read;
  model->inboxRead.set([&](const VornShared::InboxList& list) { read.push_back(list); });
  list(Json::array({asking("a"), entry("b", "working")}));
  EXPECT_TRUE(model->connected.get());
  ASSERT_TRUE(model->inbox.get());
  EXPECT_EQ(model->inbox.get()->entries.size(), 2u);
  EXPECT_EQ(model->setup.get()->message, "Ready.");
  EXPECT_EQ(service.methods(),
            (std::vector<std::string>{"inbox.list", "setup.status", "spend.today", "conductor.list", "cloud.status"}))
      << "the first poll's later steps read today's spend, the conductor's runs and the cloud machine";
  EXPECT_EQ(service.calls("inbox.list").back(), (Json{{"app_notifies", false}}));
  EXPECT_EQ(read.size(), 1u);

  auto sink = std::make_shared<RecordingSink>();
  model->attentionModel().notifier.set(sink);
  poll();
  EXPECT_EQ(service.calls("inbox.list").back(), (Json{{"app_notifies", true}}));
}

// Each step of a successful poll leaves its own mark on the model; the
// marks come in the order the steps run, so notices are decided on a
// model the rest of the poll already brought up to date.
TEST_F(AppModelTest, APollsStepsRunInTheirOrderWithNotificationsLast) {
  auto nowSeconds = std::chrono::duration_cast<std::chrono::seconds>(clock->wall().time_since_epoch()).count();
  Json allowed = entry("a", "working");
  allowed["allowed"] = {{"allowance", "al1"}, {"words", "npm test"}, {"at", nowSeconds}};
  Json reply = inboxOf(Json::array({allowed, entry("b")}));
  reply["overlaps"] = Json::array({{{"id", "o1"},
                                    {"agents", {"a", "b"}},
                                    {"files", Json::array({{{"name", "a.c"}, {"path", "a.c"}}})},
                                    {"pending", Json::array()},
                                    {"wait", Json::array()}}});
  service.answer("inbox.list", reply);
  auto sink = std::make_shared<RecordingSink>();  // the notices run only with a notifier
  model->attentionModel().notifier.set(sink);
  auto fresh = model->agentsModel().fresh.get();
  fresh.installStarted("codex");  // so that the first step asks after the install
  model->agentsModel().fresh.set(fresh);

  std::vector<std::string> steps;
  std::vector<VornShared::Subscription> watching;
  auto mark = [&](auto& field, std::string step) {
    watching.push_back(field.observe([&steps, step](const auto&) { steps.push_back(step); }));
  };
  mark(model->agentsModel().freshAsked, "followFresh");
  mark(model->setup, "setup");
  mark(model->connected, "connected");
  mark(model->inboxModel().shownOrder, "tidyAfterPoll");
  mark(model->agentsModel().overlapWatch, "watchOverlaps");
  mark(model->inboxModel().allowedTold, "tellAllowed");
  mark(model->attentionModel().spendWatch, "watchSpend");
  mark(model->tasksModel().conductorPolls, "watchConductor");
  mark(model->cloudModel().cloudWatch, "watchCloud");
  mark(model->attentionModel().workWatch, "watchWork");
  mark(model->attentionModel().polls, "notifyAfterPoll");
  model->inboxRead.set([&](const VornShared::InboxList&) { steps.push_back("inboxRead"); });
  watching.push_back(model->inbox.observe([&](const auto&) { steps.push_back("inbox"); }));
  poll();
  EXPECT_EQ(steps, (std::vector<std::string>{"inbox", "inboxRead", "followFresh", "setup", "connected", "tidyAfterPoll",
                                             "watchOverlaps", "tellAllowed", "watchSpend", "watchConductor",
                                             "watchCloud", "watchWork", "notifyAfterPoll"}));
}

// The loop's poll whose replies show what the last ones showed runs only
// the steps that follow the clock, so a mark left for an entry that isn't
// there stays untidied; a reply that changed runs them all, as does any
// poll asked for directly.
TEST_F(AppModelTest, ALoopPollOfUnchangedRepliesRunsOnlyTheStepsThatFollowTheClock) {
  model->stopPolling();
  list(Json::array({entry("a")}));
  auto sink = std::make_shared<RecordingSink>();
  model->attentionModel().notifier.set(sink);
  std::vector<std::string> steps;
  std::vector<VornShared::Subscription> watching;
  auto mark = [&](auto& field, std::string step) {
    watching.push_back(field.observe([&steps, step](const auto&) { steps.push_back(step); }));
  };
  mark(model->attentionModel().spendWatch, "watchSpend");
  mark(model->attentionModel().polls, "notifyAfterPoll");
  watching.push_back(model->inbox.observe([&](const auto&) { steps.push_back("inbox"); }));
  int read = 0;
  model->inboxRead.set([&](const VornShared::InboxList& list) {
    ++read;
    EXPECT_EQ(list.entries.size(), 1u);
  });
  const std::map<std::string, AgentState> stale{{"gone", AgentState::working}};
  model->inboxModel().cleared.set(stale);

  model->start();
  main.drain();
  EXPECT_EQ(service.calls("inbox.list").size(), 2u);
  EXPECT_EQ(steps, (std::vector<std::string>{"watchSpend", "notifyAfterPoll"}));
  EXPECT_EQ(read, 1) << "every successful poll reaches inboxRead";
  EXPECT_EQ(model->inboxModel().cleared.get(), stale) << "nothing tidied";

  steps.clear();
  service.answer("inbox.list", inboxOf(Json::array({entry("a", "working")})));
  wait(1.0);
  EXPECT_EQ(service.calls("inbox.list").size(), 3u);
  EXPECT_EQ(steps, (std::vector<std::string>{"inbox", "watchSpend", "notifyAfterPoll"}));
  EXPECT_EQ(model->inbox.get()->entries[0].reported, AgentState::working);
  EXPECT_TRUE(model->inboxModel().cleared.get().empty());

  model->inboxModel().cleared.set(stale);
  poll();
  EXPECT_TRUE(model->inboxModel().cleared.get().empty()) << "a poll asked for tidies though nothing changed";
  model->stopPolling();
}

// The service works out when an idle agent went quiet from how long it has
// waited, so that time moves by a few milliseconds between listings: no
// redraw for that, nor for a wait that stays within its minute; a quiet
// time that moved by more is news.
TEST_F(AppModelTest, AQuietTimeThatMovesByMillisecondsIsNoNews) {
  model->stopPolling();
  const auto quiet = [](std::uint64_t since, std::uint64_t waited) {
    Json e = entry("a");
    e["quiet_since"] = since;
    e["waited_ms"] = waited;
    return inboxOf(Json::array({e}));
  };
  service.answer("inbox.list", quiet(1'798'605'375'883, 11'835));
  poll();
  int redraws = 0;
  auto view = model->inbox.observe([&](const auto&) { ++redraws; });
  redraws = 0;
  model->start();
  struct Case {
    std::uint64_t since, waited;
    int redraws;
  };
  for (const Case& c : {Case{1'798'605'375'874, 13'045, 0}, Case{1'798'605'376'870, 14'100, 0},
                        Case{1'798'605'380'000, 15'000, 1}, Case{1'798'605'380'000, 61'000, 2}}) {
    service.answer("inbox.list", quiet(c.since, c.waited));
    wait(1.0);
    EXPECT_EQ(redraws, c.redraws) << c.since << " after " << c.waited << " ms";
  }
  EXPECT_EQ(model->inbox.get()->entries[0].waitedMs, 61'000u) << "the newest times are kept all the same";
  model->stopPolling();
}

TEST_F(AppModelTest, AFailedPollOnlyClearsConnected) {
  list(Json::array({entry("a")}));
  auto before = model->inbox.get();

  // The inbox arrives but the set-up fails: the poll counts as failed.
  service.answer("inbox.list", inboxOf(Json::array({entry("a"), entry("b")})));
  service.refuse("setup.status", "boom", "Broken.");
  std::vector<VornShared::InboxList> read;
  model->inboxRead.set([&](const VornShared::InboxList& list) { read.push_back(list); });
  poll();
  EXPECT_FALSE(model->connected.get());
  EXPECT_EQ(model->inbox.get(), before);
  EXPECT_TRUE(read.empty());

  service.refuse("inbox.list", "unknown_method", "no");
  poll();
  EXPECT_EQ(service.calls("setup.status").size(), 2u) << "no set-up call after a failed inbox call";
  EXPECT_EQ(model->setup.get()->message, "Ready.");
}

// The service puts its set-up in the list's reply: the poll is then that
// one call. Only a list without it asks for the set-up on its own, and a
// set-up in the list that doesn't decode fails the poll.
TEST_F(AppModelTest, AListThatCarriesTheSetUpIsThePollsOneCall) {
  struct Case {
    const char* what;
    Json setup;
    std::size_t setupCalls;
    bool connected;
    std::string message;
  };
  const Case cases[] = {
      {"carried",
       {{"state", "working"}, {"message", "Getting ready."}, {"reason", nullptr}, {"note", nullptr}},
       0,
       true,
       "Getting ready."},
      {"null", nullptr, 1, true, "Ready."},
      {"undecodable", {{"state", "sleeping"}, {"message", "?"}}, 0, false, ""},
  };
  for (const auto& c : cases) {
    ModelWorld world;
    Json reply = inboxOf(Json::array({entry("a")}));
    reply["setup"] = c.setup;
    world.service.answer("inbox.list", reply);
    world.poll();
    EXPECT_EQ(world.service.calls("setup.status").size(), c.setupCalls) << c.what;
    EXPECT_EQ(world.model->connected.get(), c.connected) << c.what;
    EXPECT_EQ(world.model->setup.get() ? world.model->setup.get()->message : "", c.message) << c.what;
    EXPECT_EQ(world.model->inbox.get().has_value(), c.connected) << c.what;
  }
}

TEST_F(AppModelTest, AnEqualListTellsNoObserverButStillReachesInboxRead) {
  list(Json::array({entry("a")}));
  int told = 0, read = 0;
  auto watch = model->inbox.observe([&](const auto&) { ++told; });
  model->inboxRead.set([&](const VornShared::InboxList&) { ++read; });
  poll();
  EXPECT_EQ(told, 0);
  EXPECT_EQ(read, 1);
  list(Json::array({entry("a", "working")}));
  EXPECT_EQ(told, 1);
}

// The app shows how long an agent waited in whole minutes: a reply whose
// only change is a wait within the same minute redraws nothing, though the
// model keeps the newer time for the notices.
TEST_F(AppModelTest, AWaitWithinTheSameMinuteTellsNoObserverButIsKept) {
  auto waited = [](int ms, const std::string& reported = "idle") {
    Json e = entry("a", reported);
    e["waited_ms"] = ms;
    return Json::array({e});
  };
  list(waited(1'000));
  struct Case {
    Json entries;
    int told;  // observers told of the inbox by now
  };
  const Case cases[] = {
      {waited(59'999), 0},
      {waited(60'000), 1},
      {waited(119'000), 1},
      {waited(119'500, "working"), 2},
  };
  int told = 0;
  auto watch = model->inbox.observe([&](const auto&) { ++told; });
  for (const auto& c : cases) {
    list(c.entries);
    EXPECT_EQ(told, c.told) << c.entries.dump();
    EXPECT_EQ(model->inbox.get()->entries.at(0).waitedMs, c.entries[0]["waited_ms"].get<std::uint64_t>());
  }
}

TEST_F(AppModelTest, ThePracticeEntryComesFirstInTheInboxButNotInWhatIsRead) {
  auto practice = decoded(asking("a", "practice"));
  practice.title = "Practice";
  model->inboxModel().practice.set(practice);
  std::vector<VornShared::InboxList> read;
  model->inboxRead.set([&](const VornShared::InboxList& list) { read.push_back(list); });
  list(Json::array({entry("b"), entry("a")}));
  const auto& entries = model->inbox.get()->entries;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], practice);
  EXPECT_EQ(entries[1].target, "b");
  EXPECT_EQ(model->inbox.get()->waiting, 1);
  EXPECT_EQ(read.at(0).entries.size(), 2u);
  EXPECT_EQ(read.at(0).entries[1].target, "a");
  EXPECT_EQ(model->inboxModel().rows().front(), practice);
}

TEST_F(AppModelTest, AClearedEntryStaysHiddenOnlyWhileItsStateStays) {
  for (const char* now : {"idle", "blocked", "done", "unknown"}) {
    list(Json::array({entry("a", "working")}));
    model->inboxModel().cleared.set({{"yours:a", AgentState::working}});
    EXPECT_FALSE(shownEntry("a"));
    list(Json::array({entry("a", now)}));
    EXPECT_TRUE(shownEntry("a")) << now;
    EXPECT_EQ(model->inboxModel().needsYou() + model->inboxModel().working() + model->inboxModel().done(),
              std::string(now) == "done" ? 1 : 0)
        << "cleared entries still count";
  }
}

TEST_F(AppModelTest, MarkingReadSendsOnlyForUnreadEntries) {
  auto e = decoded(entry("a"));
  model->markRead(e);
  e.unread = true;
  model->markRead(e);
  main.drain();
  EXPECT_EQ(service.calls("agent.mark_read"), (std::vector<Json>{{{"target", "a"}}}));
}

TEST_F(AppModelTest, ThePollLoopPollsAfterEachIntervalUntilStopped) {
  model->stopPolling();
  model->start();
  main.drain();
  EXPECT_EQ(service.calls("inbox.list").size(), 1u);
  wait(0.9);
  EXPECT_EQ(service.calls("inbox.list").size(), 1u);
  wait(0.1);
  EXPECT_EQ(service.calls("inbox.list").size(), 2u);
  model->stopPolling();
  EXPECT_FALSE(model->polling.get());
  wait(5);
  EXPECT_EQ(service.calls("inbox.list").size(), 2u);
}

// A service that doesn't answer yet (the one the app has just started)
// is asked again every 10 ms, for one interval of failing; after that once
// an interval, and from its first answer on at the interval again.
TEST_F(AppModelTest, AfterAFailedPollTheLoopAsksAgainSoonForOneInterval) {
  service.refuse("inbox.list", "unknown_method", "no");
  model->start();
  main.drain();
  EXPECT_EQ(service.calls("inbox.list").size(), 1u);
  wait(0.009);
  EXPECT_EQ(service.calls("inbox.list").size(), 1u);
  wait(0.001);
  EXPECT_EQ(service.calls("inbox.list").size(), 2u);
  for (int step = 1; step < 100; ++step) wait(0.01);
  EXPECT_EQ(service.calls("inbox.list").size(), 101u) << "one every 10 ms while the first second fails";
  wait(0.99);
  EXPECT_EQ(service.calls("inbox.list").size(), 101u) << "then one a second";
  wait(0.01);
  EXPECT_EQ(service.calls("inbox.list").size(), 102u);

  service.answer("inbox.list", inboxOf(Json::array({entry("a")})));
  wait(1);
  EXPECT_EQ(service.calls("inbox.list").size(), 103u);
  EXPECT_TRUE(model->connected.get());
  wait(0.99);
  EXPECT_EQ(service.calls("inbox.list").size(), 103u) << "answered, it waits the interval";
  wait(0.01);
  EXPECT_EQ(service.calls("inbox.list").size(), 104u);

  service.refuse("inbox.list", "unknown_method", "no");
  wait(1);
  wait(0.01);
  EXPECT_EQ(service.calls("inbox.list").size(), 106u) << "a service that went is asked again soon";
  model->stopPolling();
}

TEST_F(AppModelTest, StoppingDuringAPollLetsItFinishAndStartsNoOther) {
  model->inboxRead.set([&](const VornShared::InboxList&) { model->stopPolling(); });
  model->start();
  main.drain();
  EXPECT_TRUE(model->connected.get()) << "the poll in flight finished";
  wait(5);
  EXPECT_EQ(service.calls("inbox.list").size(), 1u);
}

TEST_F(AppModelTest, WithTheModelGoneTheLoopOnlyWaits) {
  model->start();
  main.drain();
  std::weak_ptr<AppModel> gone = model;
  model.reset();
  EXPECT_TRUE(gone.expired());
  auto waiting = clock->pending();
  for (int pass = 0; pass < 4; ++pass) wait(0.5);
  EXPECT_EQ(service.calls("inbox.list").size(), 1u);
  EXPECT_EQ(clock->pending(), waiting) << "it keeps waking every half second";
}

TEST_F(AppModelTest, TheSupervisorsStateReachesCore) {
  model->start();
  ASSERT_TRUE(eventually([&] {
    main.drain();
    return model->core.get() != VornKit::CoreSupervisor::State{};
  }));
  EXPECT_EQ(model->core.get(), (VornKit::CoreSupervisor::State{VornKit::CoreSupervisor::State::failed{
                                   "Vorn's service is missing from the app. Reinstall Vorn."}}));
}

// The app ends its model and main queue before the supervisor, which may
// still change state then: that change must reach neither.
TEST(AppModelLifetime, ASupervisorThatOutlivesTheModelAndItsQueueReachesNeither) {
  std::shared_ptr<VornKit::CoreSupervisor> supervisor;
  {
    ModelWorld world;
    world.model->start();
    ASSERT_TRUE(eventually([&] {
      world.main.drain();
      return world.model->core.get() != VornKit::CoreSupervisor::State{};
    }));
    supervisor = world.supervisor;
  }
  supervisor->stop();  // its change comes after the queue is gone
  EXPECT_EQ(supervisor->state(), (VornKit::CoreSupervisor::State{VornKit::CoreSupervisor::State::stopped{}}));
}

}  // namespace
}  // namespace VornKitTest

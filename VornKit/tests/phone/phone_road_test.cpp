// A phone's answer on the whole road: the service started by the
// supervisor, the person's pane server with a fixture agent that asks, the
// app model polling and handing each inbox to the phone link, a scripted
// phone paired through the relay stand-in answering from its lock screen.
// The answer reaches the agent's screen once, however often it is sent.
#include "eventually.h"
#include "fake_clock.h"
#include "relay_standin.h"
#include "road_world.h"
#include "room_inbox.h"
#include "support/scripted_phone.h"
#include "vornkit/app_model/app_model.h"
#include "vornkit/phone/phone_link.h"
#include "vornshared/room/core_phone_answering.h"
#include "manual_main_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>

namespace VornKitTest {
namespace {

using VornShared::Json;

// Reads the record afresh on each call, so a polling wait sees lines the agent has added since. A
// line counts by its prefix alone, whichever option it names.
int chosenCount(const std::string& record) {
  std::istringstream lines(readFile(record));
  int count = 0;
  for (std::string line; std::getline(lines, line);) count += line.starts_with("chose ") ? 1 : 0;
  return count;
}

TEST(PhoneRoad, AnAnswerFromThePhoneReachesTheAgentOnce) {
  World world;
  world.startPaneServer();
  auto panex = kBuild + "/platform/panex/panex";
  // Parsing with exceptions turned off gives a discarded value for bad output. That value contains
  // no "result", so the next check fails with the dump instead of the test ending in a throw.
  auto created = Json::parse(world.run(panex, {"workspace", "create", "--cwd", world.dir + "/work"}), nullptr, false);
  ASSERT_TRUE(created.contains("result")) << created.dump();
  std::string pane = created["result"]["root_pane"]["pane_id"];
  std::string record = world.dir + "/record";
  // The record path ties the agent to the check near the end, where chosenCount reads the same
  // file.
  world.run(panex, {"agent", "start", "w1", "--kind", "claude", "--pane", pane, "--", "--record", record});
  world.run(panex, {"agent", "prompt", "w1", "clean up"});

  auto client = std::make_shared<VornShared::CoreClient>(world.dir + "/run/wendle.sock", 10.0);
  world.supervisor = std::make_shared<VornKit::CoreSupervisor>(kBuild + "/core/wendle", client,
                                                               VornKit::CoreSupervisor::Timing::standard(),
                                                               world.environment, world.dir + "/core.log");
  auto clock = std::make_shared<FakeClock>();
  // Work posted to this queue runs when the test drains it, so anything that finishes there has to
  // be awaited through drained below, not through a bare eventually.
  VornSharedTest::ManualMainQueue main;
  VornShared::Background background(2);
  auto model =
      std::make_shared<VornKit::AppModel>(client, world.supervisor, 0.1, VornKit::seconds(5), VornKit::seconds(3),
                                          VornKit::AppModel::Surroundings{main, background, clock});
  model->start();
  ASSERT_TRUE(eventually([&] { return client->answersUs(); }, kWithin)) << readFile(world.dir + "/core.log");

  auto standin = services::relay::Standin::start({.tls = false});
  ASSERT_TRUE(standin);
  (*standin)->serve_in_background();
  env::Fixed keys{{"XDG_DATA_HOME", world.dir + "/home"}};
  auto store = VornShared::KeychainStore::forTests(keys);
  VornShared::UserDefaults defaults(world.dir + "/defaults", "dev.panex.vorn");
  VornShared::CorePhoneAnswering answering(client);
  clocks::Manual waits;
  VornKit::PhoneLink link(store, answering, "Studio Mac", defaults, (*standin)->url(),
                          {main, background, clock, &keys, nullptr, {std::nullopt, &waits}});
  // The callback holds link by reference. link is declared after model and so is destroyed first,
  // which is why polling is stopped at the end of the test while both still exist.
  model->inboxRead.set([&link](const VornShared::InboxList& list) { link.offer(list, false); });
  // Drains the main queue before each look at the condition. The queued callbacks therefore run on
  // the test's own thread, and flags such as started and shown can be plain bools.
  auto drained = [&](const std::function<bool()>& holds) {
    return eventually(
        [&] {
          main.drain();
          return holds();
        },
        kWithin);
  };
  bool started = false;
  link.start([&] { started = true; });
  ASSERT_TRUE(drained([&] { return started; }));
  bool shown = false;
  link.showInvite([&] { shown = true; });
  ASSERT_TRUE(drained([&] { return shown && link.invite().get(); })) << link.said().get().value_or("");

  VornSharedTest::ScriptedPhone phone((*standin)->url(), "Pat's iPhone");
  phone.askToPair(*link.invite().get());
  // The request has to reach the link before decide has anything to decide on, and the phone gets
  // its reply after that decision.
  ASSERT_TRUE(drained([&] { return link.asking().get().has_value(); }));
  link.decide(true, std::nullopt);
  ASSERT_TRUE(phone.pairReply());
  ASSERT_TRUE(drained([&] { return link.devices().get().size() == 1; }));
  ASSERT_TRUE(phone.join());
  VornSharedTest::PhoneInbox inbox(phone);

  // The polls bring the agent's question to the phone.
  std::optional<VornShared::QuestionOffer> offer;
  // Atomic because the phone's thread sets it while the test's thread reads it. The offer itself
  // is plain, and the test reads it after the join.
  std::atomic<bool> looked{false};
  // Waiting for the offer blocks, so it has a thread of its own. The test's thread must meanwhile
  // keep draining the queue and moving the clock, or no offer would come.
  std::thread polling([&] {
    offer = inbox.take<VornShared::QuestionOffer>(
        [](const VornShared::QuestionOffer& o) { return o.agent.name == "w1" && !o.choices.empty(); });
    looked = true;
  });
  // Each pass moves the fake clock by the same 0.1 the model was built with, so that its timed
  // work comes due. The result of this wait is not checked: the join follows either way, and the
  // check on offer decides.
  drained([&] {
    clock->advance(0.1);
    return looked.load();
  });
  polling.join();
  ASSERT_TRUE(offer) << readFile(world.dir + "/core.log");
  auto key = offer->choices.front().key;
  auto label = offer->choices.front().label;

  // Sent twice, in two messages: the second gets the first's outcome, carried out once.
  std::optional<VornShared::RelayStatus::Outcome> first, again;
  std::atomic<bool> answered{false};
  std::thread answeringPhone([&] {
    // Both messages carry the same question and option and differ in their sequence number. The
    // first outcome is taken before the second message goes out. A failing ASSERT here would leave
    // the lambda before answered is set, whereas EXPECT lets it run on.
    for (std::uint64_t seq : {1u, 2u}) {
      EXPECT_TRUE(phone.send(seq, phone.answer(offer->questionId, VornShared::PhonePick::option(key), seq)));
      (seq == 1 ? first : again) = inbox.outcome();
    }
    answered = true;
  });
  drained([&] { return answered.load(); });
  answeringPhone.join();
  ASSERT_TRUE(first) << readFile(world.dir + "/core.log");
  EXPECT_EQ(first->result, VornShared::RelayStatus::Outcome::Result::sent) << first->label;
  EXPECT_EQ(first->label, "Sent: " + label);
  // first is known to hold a value here, so equality also proves that the second message got an
  // outcome.
  EXPECT_EQ(again, first);
  EXPECT_TRUE(eventually([&] { return chosenCount(record) == 1; }, kWithin)) << readFile(record);
  // The link lists an answer for each of the two messages, although the agent saw a single choice.
  ASSERT_TRUE(drained([&] { return link.answers().get().size() == 2; }));

  // Polling stops first, so that no further inbox is offered to a link that is shutting down. The
  // link reports its own stop through the main queue, hence the drained wait.
  model->stopPolling();
  bool stopped = false;
  link.stop([&] { stopped = true; });
  ASSERT_TRUE(drained([&] { return stopped; }));
}

}  // namespace
}  // namespace VornKitTest

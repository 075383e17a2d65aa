// The whole road with the real programs: the service started by the
// supervisor, the person's pane server with a fixture agent that asks, the
// app model polling, holding the answer for the window and sending it.
#include "eventually.h"
#include "fake_clock.h"
#include "road_world.h"
#include "vornkit/app_model/app_model.h"
#include "manual_main_queue.h"

#include <gtest/gtest.h>

#include <sstream>

namespace VornKitTest {
namespace {

using VornKit::AppModel;
using VornShared::CoreError;
using VornShared::Json;

// Counts the choices the fixture agent wrote to its record, so an answer delivered twice shows as
// 2 instead of passing unnoticed.
int chosenCount(const std::string& record) {
  std::istringstream lines(readFile(record));
  int count = 0;
  for (std::string line; std::getline(lines, line);) count += line.starts_with("chose ") ? 1 : 0;
  return count;
}

// Why the service can't carry this road yet, when a method it needs isn't built.
std::optional<std::string> missingMethod(VornShared::CoreClient& client) {
  // The answer probe names a target and question made up for it. Only the two codes below mean a
  // method isn't there; any other refusal or error is passed over, since it doesn't say that.
  for (const auto& [method, params] : std::vector<std::pair<std::string, VornShared::CoreClient::Params>>{
           {"inbox.list", {{"app_notifies", false}}},
           {"inbox.answer", {{"target", "nobody"}, {"question", "none"}, {"key", 1}}}}) {
    auto reply = client.callRaw(method, params);
    if (!reply)
      if (const auto* refused = std::get_if<CoreError::refused>(&reply.error().value);
          refused && (refused->code == "unknown_method" || refused->code == "not_built_yet"))
        return "the service answers " + method + " with " + refused->code + ": it isn't built yet";
  }
  return std::nullopt;
}

// One answer is undone inside its window and must never arrive; a second is left to run out its
// window and must arrive exactly once.
TEST(VornKitMainRoad, TheAgentGetsTheHeldAnswerOnceAndAnUndoneOneNever) {
  World world;
  world.startPaneServer();
  auto panex = kBuild + "/platform/panex/panex";
  // Parsing without exceptions turns unreadable output into a discarded value, which has no
  // "result" and so fails the assertion below.
  auto created = Json::parse(world.run(panex, {"workspace", "create", "--cwd", world.dir + "/work"}), nullptr, false);
  ASSERT_TRUE(created.contains("result")) << created.dump();
  std::string pane = created["result"]["root_pane"]["pane_id"];
  std::string record = world.dir + "/record";
  world.run(panex, {"agent", "start", "w1", "--kind", "claude", "--pane", pane, "--", "--record", record});
  world.run(panex, {"agent", "prompt", "w1", "clean up"});

  auto client = std::make_shared<VornShared::CoreClient>(world.dir + "/run/wendle.sock", 10.0);
  world.supervisor = std::make_shared<VornKit::CoreSupervisor>(kBuild + "/core/wendle", client,
                                                               VornKit::CoreSupervisor::Timing::standard(),
                                                               world.environment, world.dir + "/core.log");
  // Polls and the answer's window follow this clock, so they move only when the test advances it,
  // while the service and the agent run in real time. Clock, queue and worker are declared before
  // the model and so outlive it.
  auto clock = std::make_shared<FakeClock>();
  VornSharedTest::ManualMainQueue main;
  // One worker: a job queued after another also ends after it.
  VornShared::Background background(1);
  auto model = std::make_shared<AppModel>(client, world.supervisor, 0.1, VornKit::seconds(5), VornKit::seconds(3),
                                          AppModel::Surroundings{main, background, clock});
  model->start();
  ASSERT_TRUE(eventually([&] { return client->answersUs(); }, kWithin)) << readFile(world.dir + "/core.log");
  // A service lacking a method skips the test instead of failing it.
  if (auto missing = missingMethod(*client)) GTEST_SKIP() << *missing;

  // Polls until the agent's question is in the inbox.
  auto asking = [&]() -> std::optional<VornShared::Entry> {
    // The first drain takes in what has finished, the advance of one poll interval wakes the loop,
    // and the second drain runs what that queued. A reply may arrive only by a later call, hence
    // the use inside `eventually`. Each call also uses up 0.1 s of any answer's window.
    main.drain();
    clock->advance(0.1);
    main.drain();
    // Entries without choices are passed over because the caller takes the first choice's key.
    for (const auto& entry : model->inboxModel().shown())
      if (entry.target == "w1" && entry.needsYou && entry.question && !entry.question->choices.empty()) return entry;
    return std::nullopt;
  };
  std::optional<VornShared::Entry> entry;
  ASSERT_TRUE(eventually([&] { return (entry = asking()).has_value(); }, kWithin)) << readFile(world.dir + "/core.log");
  auto key = entry->question->choices.front().key;

  model->inboxModel().answer(*entry, key, std::nullopt, std::nullopt);
  ASSERT_EQ(model->inboxModel().held.get().size(), 1u);
  // Undone 2 s into a window of 5 s; the 10 s that follow would set off any send still waiting.
  clock->advance(2.0);
  EXPECT_TRUE(model->inboxModel().undo());
  clock->advance(10.0);
  main.drain();
  // A poll queued now ends after anything the window's end could have sent.
  auto pollDone = [&] {
    // The callback runs only when the main queue is drained, so the wait has to drain it on every
    // try.
    bool polled = false;
    model->poll([&] { polled = true; });
    return eventually(
        [&] {
          main.drain();
          return polled;
        },
        kWithin);
  };
  ASSERT_TRUE(pollDone());
  EXPECT_EQ(chosenCount(record), 0) << "an undone answer reaches nobody";
  ASSERT_TRUE((entry = asking()).has_value()) << "the question still waits";

  model->inboxModel().answer(*entry, key, std::nullopt, std::nullopt);
  // 4.9 s is just short of the 5 s window, and the 0.1 s further down completes it.
  clock->advance(4.9);
  main.drain();
  ASSERT_TRUE(pollDone());
  EXPECT_EQ(chosenCount(record), 0) << "held for the whole window";
  clock->advance(0.1);
  EXPECT_TRUE(eventually(
      [&] {
        main.drain();
        return model->inboxModel().notice.get() == "Answer sent to w1";
      },
      kWithin))
      << readFile(world.dir + "/core.log");
  // The notice and the record are waited for separately, since the agent writes its record in
  // another process and may do so after the notice appears.
  EXPECT_TRUE(eventually([&] { return chosenCount(record) == 1; }, kWithin)) << readFile(record);
  EXPECT_TRUE(model->inboxModel().refusals.get().empty());
  // Later polls and windows send nothing more.
  bool cleared = eventually(
      [&] {
        // Called for its polling alone; the line below then needs both the held answer and the
        // question gone.
        asking();
        return !model->inboxModel().heldAnswer(*entry) && !asking();
      },
      kWithin);
  EXPECT_TRUE(cleared) << "the next polls show the question gone";
  // Six windows' worth of time: a repeated send would raise the count to 2.
  clock->advance(30.0);
  main.drain();
  ASSERT_TRUE(pollDone());
  EXPECT_EQ(chosenCount(record), 1);
  model->stopPolling();
}

}  // namespace
}  // namespace VornKitTest

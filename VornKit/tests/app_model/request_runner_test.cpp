/*
 * Sends an AppModel's requests to a scripted server on a socket in a temporary folder, or to a
 * path where nothing listens, and checks which outcome each caller gets. Callbacks wait on
 * world.main until the test drains it, so a test sends first, drains, and then looks at what was
 * stored. The last test gives the model a real pool for its background work, to show that one
 * blocked call leaves polling free.
 */
#include "model_world.h"

#include <gtest/gtest.h>

#include <condition_variable>

namespace VornKitTest {
namespace {

using VornKit::AppModel;
using VornKit::Ignored;
using VornShared::CoreError;
using VornSharedTest::ScriptedServer;

TEST(VornKitRequests, ACommandWithoutAResultSucceedsAsIgnored) {
  VornSharedTest::TempFolder folder;
  ModelWorld world;
  // The method name picks the shape of the reply: no "result" key, a null result, a refusal, or a
  // number. "empty" matches no branch and gets the empty object at the end.
  ScriptedServer server(folder.path() + "/s.sock", [](const Json& request, int) {
    auto id = request.value("id", "");
    auto method = request.value("method", "");
    if (method == "none") return ScriptedServer::Reply{Json{{"id", id}}.dump() + "\n"};
    if (method == "null") return ScriptedServer::Reply{Json{{"id", id}, {"result", nullptr}}.dump() + "\n"};
    if (method == "gone")
      return ScriptedServer::Reply{ScriptedServer::refusal(request, "no_such_agent", "a is not in the inbox")};
    // 7 is valid JSON but no setup object, so the call reaches the server and fails only at
    // decoding. That is why badReply is expected below, not refused.
    if (method == "setup.status") return ScriptedServer::Reply{ScriptedServer::result(request, 7)};
    return ScriptedServer::Reply{ScriptedServer::result(request, Json::object())};
  });
  auto client = std::make_shared<VornShared::CoreClient>(server.path(), 5.0);
  auto model = std::make_shared<AppModel>(client, world.supervisor, 1.0, VornKit::seconds(5), VornKit::seconds(3),
                                          AppModel::Surroundings{world.main, world.background, world.clock});
  std::vector<AppModel::Outcome<Ignored>> ignored;
  // The three callbacks share one vector, so its size of 3 after the drain shows that each request
  // was answered once.
  for (const char* method : {"empty", "null", "none"})
    model->request<Ignored>(method, {}, [&](AppModel::Outcome<Ignored> outcome) { ignored.push_back(outcome); });
  std::optional<AppModel::Outcome<Ignored>> gone;
  model->request<Ignored>("gone", {{"target", "a"}}, [&](auto outcome) { gone = outcome; });
  std::optional<AppModel::Outcome<VornShared::Setup>> setup;
  model->request<VornShared::Setup>("setup.status", {}, [&](auto outcome) { setup = outcome; });
  EXPECT_TRUE(ignored.empty()) << "outcomes arrive on the main queue";
  world.main.drain();

  ASSERT_EQ(ignored.size(), 3u);
  for (const auto& outcome : ignored) EXPECT_TRUE(outcome.has_value());
  // The outer optional tells that the callback ran, the inner test that the outcome holds an
  // error. Both must hold before error() is read.
  ASSERT_TRUE(gone && !*gone);
  EXPECT_EQ(gone->error(), (CoreError{CoreError::refused{"no_such_agent", "a is not in the inbox"}}));
  ASSERT_TRUE(setup && !*setup);
  const auto* bad = std::get_if<CoreError::badReply>(&setup->error().value);
  ASSERT_TRUE(bad);
  EXPECT_TRUE(bad->text.starts_with("setup.status: ")) << bad->text;
}

TEST(VornKitRequests, ACallWithoutAServiceFailsAtOnce) {
  ModelWorld world;
  // The client may wait up to 60 s, yet the test drains just once, right after the request. It
  // passes only if the absent socket is reported without using up that time.
  auto model = std::make_shared<AppModel>(
      std::make_shared<VornShared::CoreClient>(world.folder.path() + "/nobody.sock", 60.0), world.supervisor, 1.0,
      VornKit::seconds(5), VornKit::seconds(3), AppModel::Surroundings{world.main, world.background, world.clock});
  std::optional<AppModel::Outcome<Ignored>> outcome;
  model->request<Ignored>("agent.move", {{"target", "a"}}, [&](auto done) { outcome = done; });
  world.main.drain();
  ASSERT_TRUE(outcome && !*outcome);
  EXPECT_EQ(outcome->error(), CoreError{CoreError::notRunning{}});
}

TEST(VornKitRequests, ASlowCallOnAWaitingClientHoldsUpNoPoll) {
  // The commit's reply waits until the test lets it go; everything else is answered at once.
  std::mutex mutex;
  // The mutex, this condition and the flag are declared before the server and so are destroyed
  // after it. Its handler uses them by reference.
  std::condition_variable changed;
  bool release = false;
  VornSharedTest::TempFolder folder;
  ScriptedServer server(folder.path() + "/s.sock", [&](const Json& request, int) {
    auto method = request.value("method", "");
    if (method == "task.commit") {
      std::unique_lock lock(mutex);
      // The predicate covers a release that comes before this wait starts: the flag is already
      // true and the wait returns at once, so the notification can't be missed.
      changed.wait(lock, [&] { return release; });
      return ScriptedServer::Reply{ScriptedServer::result(request, {{"commit", "abc"}})};
    }
    if (method == "setup.status")
      return ScriptedServer::Reply{ScriptedServer::result(request, {{"state", "ready"}, {"message", ""}})};
    return ScriptedServer::Reply{ScriptedServer::result(request, inboxOf(Json::array({entry("a")})))};
  });
  // This can run twice, from the test body and from the guard below. The second run only sets a
  // flag that is already set. The guard's shared_ptr calls its deleter even though it holds a null
  // pointer.
  auto letGo = [&] {
    {
      std::lock_guard lock(mutex);
      release = true;
    }
    changed.notify_all();
  };
  // Whatever happens below, the server's thread is let go before it is joined.
  std::shared_ptr<void> always(nullptr, [&](void*) { letGo(); });

  ModelWorld world;
  // Two, because the held commit occupies one place until letGo and the poll needs the other.
  VornShared::Background pool(2);
  auto model = std::make_shared<AppModel>(std::make_shared<VornShared::CoreClient>(server.path(), 5.0),
                                          world.supervisor, 1.0, VornKit::seconds(5), VornKit::seconds(3),
                                          AppModel::Surroundings{world.main, pool, world.clock});
  std::optional<AppModel::Outcome<Json>> committed;
  model->request<Json>("task.commit", {{"task_id", "t1"}}, 320.0, [&](auto outcome) { committed = outcome; });
  bool polled = false;
  model->poll([&] { polled = true; });
  // The drain belongs inside the condition: polled is set by a callback on the main queue, which
  // moves only when this thread drains it.
  EXPECT_TRUE(eventually([&] {
    world.main.drain();
    return polled;
  }));
  EXPECT_TRUE(model->connected.get());
  // The flag is still false here, so the server can't have answered the commit. The poll finished
  // while the commit was under way.
  EXPECT_FALSE(committed);
  letGo();
  EXPECT_TRUE(eventually([&] {
    world.main.drain();
    return committed.has_value();
  }));
  EXPECT_EQ(committed->value(), (Json{{"commit", "abc"}}));
  EXPECT_EQ(server.connections(), 2) << "the slow call had a connection of its own";
}

}  // namespace
}  // namespace VornKitTest

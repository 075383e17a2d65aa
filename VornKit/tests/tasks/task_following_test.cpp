// Following tasks against the scripted service: the list replaced only
// when it changed, the watcher's one-second reads until every task is
// done, dismissing, and the words for the speech recogniser.
#include "model_world.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

using VornShared::TaskRecap;

// The id also names the agent, so t1 belongs to w-t1. The other values are constants, so equal
// arguments give equal tasks, which the check for an unchanged list relies on.
Json task(const std::string& id, const std::string& state, const std::string& folder = "/src/site") {
  return Json{{"task_id", id},      {"agent", "w-" + id}, {"folder", folder}, {"state", state},
              {"line", "Working."}, {"changed", 1},       {"undo", true}};
}
Json listOf(Json tasks) { return Json{{"tasks", std::move(tasks)}}; }

class TaskFollowingTest : public ::testing::Test, public ModelWorld {
 protected:
  // The empty list is the answer a test gets unless it scripts its own, so a read always has
  // something that decodes.
  TaskFollowingTest() {
    service.answer("task.list", listOf(Json::array()));
    // The subscription is held in a member so that it lasts as long as the fixture. told already
    // has its 0 when this body runs, and observing alone doesn't raise it: the first refresh
    // brings it to 1.
    watching = model->tasksModel().tasks.observe([this](const auto&) { ++told; });
  }
  // Counts requests, not successful reads, so refused ones are included.
  std::size_t reads() const { return service.calls("task.list").size(); }
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const auto& t : model->tasksModel().tasks.get()) out.push_back(t.taskId);
    return out;
  }

  int told = 0;
  VornShared::Subscription watching;
};

TEST_F(TaskFollowingTest, RefreshReplacesOnlyAChangedListAndKeepsItOnFailure) {
  service.answer("task.list", listOf(Json::array({task("t1", "working")})));
  model->tasksModel().refreshTasks();
  main.drain();
  EXPECT_EQ(ids(), std::vector<std::string>{"t1"});
  EXPECT_EQ(told, 1);
  model->tasksModel().refreshTasks();
  main.drain();
  EXPECT_EQ(told, 1) << "the same list tells nobody";

  // The first reply has no tasks at all, the second has a task with nothing but an id. Neither
  // decodes, and the whole reply is then ignored: t1 is neither cleared nor replaced by a
  // half-read t2.
  for (auto bad : {Json::object(), Json{{"tasks", Json::array({{{"task_id", "t2"}}})}}}) {
    service.answer("task.list", bad);
    model->tasksModel().refreshTasks();
    main.drain();
    EXPECT_EQ(ids(), std::vector<std::string>{"t1"}) << bad.dump();
  }
  service.refuse("task.list", "internal", "No.");
  bool done = false;
  model->tasksModel().refreshTasks([&] { done = true; });
  main.drain();
  EXPECT_TRUE(done) << "a failed read still finishes";
  EXPECT_EQ(ids(), std::vector<std::string>{"t1"});
  EXPECT_EQ(told, 1);
}

// An empty list counts as all done, so one read is enough to end the watcher.
TEST_F(TaskFollowingTest, WatcherReadsOnceAnEmptyListThenStops) {
  model->tasksModel().watchTasks();
  model->tasksModel().watchTasks();
  main.drain();
  EXPECT_EQ(reads(), 0u) << "the first read waits a second";
  wait(1.0);
  EXPECT_EQ(reads(), 1u) << "twice in a row starts one watcher";
  // The pointer is cleared when the watcher ends. A watcher still set here would make a later
  // watchTasks look like a second call in a row and start nothing.
  EXPECT_EQ(model->tasksModel().taskWatcher.get(), nullptr);
  wait(5.0);
  EXPECT_EQ(reads(), 1u);
}

TEST_F(TaskFollowingTest, WatcherGoesOnWhileATaskNeedsYouAndAFreshOneStartsAfter) {
  // t1 is done, but t2 needs an answer, and a single unfinished task is enough to keep the reads
  // coming.
  service.answer("task.list", listOf(Json::array({task("t1", "done"), task("t2", "needs_you")})));
  model->tasksModel().watchTasks();
  // Checked after each second, so a watcher that skipped one and caught up later would fail too.
  for (int second = 1; second <= 4; ++second) {
    wait(1.0);
    EXPECT_EQ(reads(), static_cast<std::size_t>(second));
  }
  service.refuse("task.list", "internal", "No.");
  wait(1.0);
  EXPECT_EQ(reads(), 5u);
  ASSERT_NE(model->tasksModel().taskWatcher.get(), nullptr) << "a failed read keeps the watcher going";
  // Now no task is unfinished. The watcher learns this from its own sixth read, so that read still
  // happens and the stop follows it.
  service.answer("task.list", listOf(Json::array({task("t1", "done"), task("t2", "done")})));
  wait(1.0);
  EXPECT_EQ(reads(), 6u);
  EXPECT_EQ(model->tasksModel().taskWatcher.get(), nullptr);
  wait(3.0);
  EXPECT_EQ(reads(), 6u) << "all done: the watcher stopped";
  model->tasksModel().watchTasks();
  wait(1.0);
  EXPECT_EQ(reads(), 7u) << "a new watcher";
}

TEST_F(TaskFollowingTest, WatcherDoesNotKeepTheModelAlive) {
  service.answer("task.list", listOf(Json::array({task("t1", "working")})));
  model->tasksModel().watchTasks();
  // A weak pointer doesn't count as an owner, so after the reset below expired() shows whether the
  // waiting watcher holds the model.
  std::weak_ptr<VornKit::AppModel> weak = model;
  model.reset();
  EXPECT_TRUE(weak.expired());
  // The first read would have been due after one second. It must find the model gone and make no
  // request.
  wait(2.0);
  EXPECT_EQ(reads(), 0u);
}

TEST_F(TaskFollowingTest, DismissForgetsHereAtOnceAndTellsTheService) {
  service.answer("task.list", listOf(Json::array({task("t1", "done"), task("t2", "done"), task("t3", "working")})));
  model->tasksModel().refreshTasks();
  main.drain();
  // The refusal has to leave the local list as it is: t2 is gone before the reply and must not
  // come back because of it.
  service.refuse("task.dismiss", "not_built_yet", "Not yet.");
  model->tasksModel().dismissTask("t2");
  EXPECT_EQ(ids(), (std::vector<std::string>{"t1", "t3"})) << "at once, before any reply";
  main.drain();
  // t9 is in no list here. Nothing changes locally, but the service is still told, as the calls
  // below show.
  model->tasksModel().dismissTask("t9");
  main.drain();
  EXPECT_EQ(ids(), (std::vector<std::string>{"t1", "t3"}));
  EXPECT_EQ(service.calls("task.dismiss"), (std::vector<Json>{{{"task_id", "t2"}}, {{"task_id", "t9"}}}));
  // The scripted list from the start still holds t2, so a refresh replaces the shortened list with
  // all three tasks.
  model->tasksModel().refreshTasks();
  main.drain();
  EXPECT_EQ(ids(), (std::vector<std::string>{"t1", "t2", "t3"})) << "the service kept it: the next list brings it back";
}

TEST_F(TaskFollowingTest, OneTaskCalls) {
  service.answer("task.recap", task("t1", "done"));
  service.answer("task.changes",
                 {{"folder", "/src/site"}, {"changes", Json::array({{{"path", "a"}, {"how", "added"}}})}});
  service.answer(
      "task.diff",
      {{"path", "a"}, {"state", "text"}, {"added", 1}, {"removed", 0}, {"truncated", false}, {"hunks", Json::array()}});
  service.answer("snapshot.restore", {{"restored", Json::array({"a"})}, {"cannot_undo", Json::array()}});
  // Each call gets a callback through the outcome helper, which returns what the callback
  // received, either the decoded value or an error.
  auto recap = outcome<TaskRecap>([&](auto done) { model->tasksModel().recap("t1", done); });
  ASSERT_TRUE(recap);
  EXPECT_EQ(recap->folder, "/src/site");
  auto changes = outcome<VornShared::TaskChanges>([&](auto done) { model->tasksModel().taskChanges("t1", done); });
  ASSERT_TRUE(changes);
  EXPECT_EQ(changes->changes.size(), 1u);
  auto diff = outcome<VornShared::TaskFileDiff>([&](auto done) { model->tasksModel().taskDiff("t1", "a", done); });
  ASSERT_TRUE(diff);
  // The scripted diff has no version field; it decodes all the same and leaves the version empty.
  EXPECT_EQ(diff->version, std::nullopt);
  auto restored = outcome<VornShared::Restored>([&](auto done) { model->tasksModel().restore("t1", done); });
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->restored, std::vector<std::string>{"a"});
  EXPECT_EQ(service.calls("task.recap"), (std::vector<Json>{{{"task_id", "t1"}}}));
  EXPECT_EQ(service.calls("task.changes"), (std::vector<Json>{{{"task_id", "t1"}}}));
  EXPECT_EQ(service.calls("task.diff"), (std::vector<Json>{{{"task_id", "t1"}, {"path", "a"}}}));
  EXPECT_EQ(service.calls("snapshot.restore"), (std::vector<Json>{{{"task_id", "t1"}}})) << "no choice sent";

  service.refuse("task.diff", "no_snapshot", "There's no snapshot for this task.");
  auto refused = outcome<VornShared::TaskFileDiff>([&](auto done) { model->tasksModel().taskDiff("t1", "a", done); });
  ASSERT_FALSE(refused);
  // The service's code and message both reach the caller unchanged.
  EXPECT_EQ(
      refused.error(),
      (VornShared::CoreError{VornShared::CoreError::refused{"no_snapshot", "There's no snapshot for this task."}}));
}

// The words come from the service's files, the inbox and the followed tasks. The first call has
// all three sources, the second loses the files.
TEST_F(TaskFollowingTest, VoiceWordsWithoutTheService) {
  service.answer("task.list", listOf(Json::array({task("t1", "done", "/src/weather-app")})));
  model->tasksModel().refreshTasks();
  main.drain();
  list(Json::array({entry("%1")}));
  service.answer("voice.words", {{"files", Json::array({"parser.rs"})}});
  std::optional<std::vector<std::string>> words;
  model->voiceModel().voiceWords([&](auto got) { words = got; });
  main.drain();
  ASSERT_TRUE(words);
  // Captures words by reference, so after the second call the same helper searches the new list.
  auto has = [&](const std::string& word) { return std::find(words->begin(), words->end(), word) != words->end(); };
  EXPECT_TRUE(has("parser.rs"));
  // A copy is needed, because the second call writes its result into the same variable.
  auto withFiles = *words;

  service.refuse("voice.words", "internal", "No.");
  model->voiceModel().voiceWords([&](auto got) { words = got; });
  main.drain();
  EXPECT_FALSE(has("parser.rs"));
  EXPECT_FALSE(words->empty());
  // Each remaining word must come from the first result and the list must be shorter, so a refusal
  // may take words away but never add any.
  for (const auto& word : *words)
    EXPECT_NE(std::find(withFiles.begin(), withFiles.end(), word), withFiles.end()) << word;
  EXPECT_LT(words->size(), withFiles.size()) << "the inbox's and the tasks' words stay";
}

}  // namespace
}  // namespace VornKitTest

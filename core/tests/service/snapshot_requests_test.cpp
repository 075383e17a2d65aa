/*
 * Runs the snapshot requests and "task.diff" against real files: a snapshot is taken, a file is
 * edited, the change is listed, compared and put back, and the stored snapshots are emptied. Each
 * test gets a temporary home of its own, and the service is given an environment that points there
 * before the first request. Remembered tasks live outside the service object, so a test that
 * remembers one also forgets it at its end.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "base/env/env.h"
#include "base/json/read.h"
#include "service/service.h"
#include "task/task.h"

namespace {
namespace fs = std::filesystem;
using Json = nlohmann::json;

// The snapshot family through the dispatcher, with HOME and the data folder
// in a temporary folder.
class SnapshotRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/snapshot-requests-XXXXXX";
    // mkdtemp writes the final name into its argument, so the pattern has to be a writable array.
    // /tmp can be a symbolic link, as on macOS; resolving it here keeps links out of every path
    // built from dir_.
    dir_ = fs::canonical(mkdtemp(pattern));
    env_.set("HOME", dir_.string()).set("XDG_CONFIG_HOME", (dir_ / "config").string());
    service_.use_env(env_);
    fs::create_directories(dir_ / "config");
    fs::create_directories(dir_ / "app");
    std::ofstream(dir_ / "app/a.txt") << "one\n";
  }
  void TearDown() override { fs::remove_all(dir_); }
  service::Outcome call(const char* method, const std::string& params = "{}") {
    return service_.dispatch(method, *json::parse(params));
  }
  Json params(const std::string& task) { return Json{{"task_id", task}, {"folder", (dir_ / "app").string()}}; }

  fs::path dir_;
  // Declared before service_, so it is built first and destroyed after the service it is handed
  // to.
  env::Fixed env_{env::process()};
  service::Service service_{locks::shared<inbox::Inbox>("inbox lock"), panex::Flockets{},
                            locks::shared<vorn::Setup>("setup lock"),  locks::shared<panex::Size>("size lock"),
                            std::make_shared<service::Secret>(),       locks::shared<talk::Talk>("talk lock")};
};

TEST_F(SnapshotRequests, SnapshotChangeDiffAndUndo) {
  auto taken = call("snapshot.before_task", params("t1").dump());
  ASSERT_TRUE(taken) << taken.error().message;
  EXPECT_EQ(*taken, (Json{{"task_id", "t1"}, {"folder", (dir_ / "app").string()}, {"undo", true}}));
  EXPECT_EQ(*call("snapshot.why_not", params("t1").dump()), (Json{{"why_not", nullptr}}));

  std::ofstream(dir_ / "app/a.txt") << "two\n";
  auto changes = call("snapshot.changes", R"({"task_id":"t1"})");
  ASSERT_TRUE(changes);
  EXPECT_EQ(*changes, *json::parse(R"({"changes":[{"path":"a.txt","change":"edited"}]})"));
  // The snapshot requests above found t1 without this; "task.diff" needs the task to be remembered
  // as well.
  task::remember({.id = "t1", .folder = (dir_ / "app").string()});
  auto diff = call("task.diff", R"({"task_id":"t1","path":"a.txt"})");
  ASSERT_TRUE(diff);
  EXPECT_EQ((*diff)["state"], "lines");
  EXPECT_EQ((*diff)["added"], 1);
  EXPECT_EQ(call("task.diff", R"({"task_id":"t1","path":"../x"})").error(),
            (service::Failure{"not_built", "../x isn't one of this task's changes."}));

  // No transcript names the change, so it is someone else's: kept unless chosen.
  auto plan = call("snapshot.plan", R"({"task_id":"t1"})");
  ASSERT_TRUE(plan);
  EXPECT_EQ((*plan)["by_others"].size(), 1u);
  // The plan puts a.txt under by_others, so the restore has to name it in undo_anyway to bring
  // "one" back.
  auto restored = call("snapshot.restore", R"({"task_id":"t1","undo_anyway":["a.txt"]})");
  ASSERT_TRUE(restored);
  EXPECT_EQ(*restored, *json::parse(R"({"restored":["a.txt"],"cannot_undo":[]})"));
  std::ifstream in(dir_ / "app/a.txt");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "one\n");

  EXPECT_TRUE((*call("snapshot.space"))["bytes"].is_number_unsigned());
  // The restore didn't use the snapshot up: one is still there to remove.
  EXPECT_EQ(*call("snapshot.empty"), (Json{{"removed", 1}}));
  task::forget("t1");
}

TEST_F(SnapshotRequests, SentencesComeBackAsNotBuilt) {
  const char* none = "There's no snapshot for this task, so there's nothing to undo.";
  for (const char* method : {"snapshot.plan", "snapshot.changes", "snapshot.restore"}) {
    EXPECT_EQ(call(method, R"({"task_id":"nope"})").error(), (service::Failure{"not_built", none})) << method;
  }
  EXPECT_EQ(call("task.diff", R"({"task_id":"nope","path":"a"})").error(),
            (service::Failure{"not_built", "Vorn has no task nope. It may have been cleared, or Vorn restarted."}));
  // Once the task is known but has no snapshot, the same request succeeds with the state "no_copy"
  // instead of failing.
  task::remember({.id = "nope", .folder = (dir_ / "app").string()});
  EXPECT_EQ((*call("task.diff", R"({"task_id":"nope","path":"a"})"))["state"], "no_copy");
  task::forget("nope");
  // "/" is outside the temporary home. The request still succeeds and carries the reason in
  // why_not; only unusable params make it fail, as below.
  auto off = call("snapshot.before_task", R"({"task_id":"t","folder":"/"})");
  ASSERT_TRUE(off);
  EXPECT_EQ((*off)["why_not"], "It's outside your home folder, and undo only covers folders inside it.");
  EXPECT_EQ(call("snapshot.before_task", "{}").error().code, "bad_params");
}

}  // namespace

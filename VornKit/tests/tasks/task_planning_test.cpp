// Planning and starting tasks against the scripted service: what each
// call sends, a refreshed and watched list after a start and none after a
// failure, and the memory of the ready agent kinds.
#include "model_world.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

using VornKit::TaskPlan;
using VornKit::TasksModel;
using VornShared::TaskStarted;

// The reply for a started or retried task. The snapshot has to be there: the retry test answers
// with a bare task_id and gets a badReply error instead of a TaskStarted.
Json started(const std::string& id) {
  return Json{
      {"task_id", id}, {"agent", "w1"}, {"snapshot", {{"task_id", id}, {"folder", "/src/site"}, {"undo", true}}}};
}

class TaskPlanningTest : public ::testing::Test, public ModelWorld {
 protected:
  // An answer stands for repeated calls until a later answer or refuse for the same method
  // replaces it. Four starts in a row can therefore share the one reply here, and a test scripts
  // again just the method it wants to change.
  TaskPlanningTest() {
    service.answer("task.list", {{"tasks", Json::array()}});
    service.answer("task.start", started("t1"));
    service.answer("task.retry", started("t2"));
    service.answer("task.route", {{"mode", "manual"}, {"agent_kind", "claude"}, {"folders", Json::array()}});
    service.answer("task.plan", {{"why", "none"},
                                 {"certain", false},
                                 {"agent_kind", "claude"},
                                 {"low_risk", false},
                                 {"start_without_asking", false},
                                 {"folders", Json::array()}});
  }
  // Runs begin to its end and returns what it handed over. The outer optional tells a callback
  // that never ran from one that ran with an error, and draining main lets queued work reach it.
  // It throws because ASSERT macros can't be used in a function that returns a value.
  std::expected<TaskStarted, VornKit::TaskError> begun(const TaskPlan& plan) {
    std::optional<std::expected<TaskStarted, VornKit::TaskError>> got;
    model->tasksModel().begin(plan, [&](auto outcome) { got = std::move(outcome); });
    main.drain();
    if (!got) throw std::runtime_error("begin handed nothing back");
    return *got;
  }
  // Carries a ready agent, w3, together with a model, m2, and asks for reuse, so the request shows
  // which of the two begin chose to send. Tests change a copy to reach the other cases.
  static TaskPlan plan() {
    return TaskPlan{.prompt = "fix it",
                    .folder = "/src/site",
                    .agentKind = "codex",
                    .agent = VornShared::TaskPlanned::Agent{"ready", "Goes to site.", "w3", "Goes to w3."},
                    .model = "m2",
                    .reuse = true};
  }
};

TEST_F(TaskPlanningTest, RouteAndPlanParams) {
  VornKit::This file{"/src/site/a.txt", false};
  VornKit::This folder{"/src/site", true};
  (void)outcome<VornShared::TaskRoute>([&](auto done) { model->tasksModel().routeTask("fix this", file, done); });
  (void)outcome<VornShared::TaskRoute>([&](auto done) { model->tasksModel().routeTask("fix", std::nullopt, done); });
  // A file is sent as the folder that holds it, so a.txt arrives as /src/site. With no item the
  // key is left out rather than sent as null.
  EXPECT_EQ(service.calls("task.route"),
            (std::vector<Json>{{{"text", "fix this"}, {"this", "/src/site"}}, {{"text", "fix"}}}));

  // Requests are compared whole, so a stray key fails a row. The front place brings front_is_file
  // along even when it is false, while dropped is sent only when true and with a front place: the
  // second row sets it alone and the request has just the text.
  struct Case {
    TasksModel::TaskAsk ask;
    Json sent;
  } cases[] = {
      {{.text = "go"}, {{"text", "go"}}},
      {{.text = "go", .dropped = true}, {{"text", "go"}}},
      {{.text = "go", .front = VornKit::FrontPlace{"/src/a", true}},
       {{"text", "go"}, {"front", "/src/a"}, {"front_is_file", true}}},
      {{.text = "go", .front = VornKit::FrontPlace{"/src", false}, .item = folder, .dropped = true},
       {{"text", "go"}, {"front", "/src"}, {"front_is_file", false}, {"dropped", true}, {"this", "/src/site"}}},
      {{.text = "go", .folder = "/f", .kind = "grok", .model = "m"},
       {{"text", "go"}, {"folder", "/f"}, {"kind", "grok"}, {"model", "m"}}},
  };
  for (const auto& c : cases) {
    // Counting before and after proves that the row made exactly one call, so back() can't be a
    // request left from the row before.
    auto before = service.calls("task.plan").size();
    auto got = outcome<VornShared::TaskPlanned>([&](auto done) { model->tasksModel().planTask(c.ask, done); });
    ASSERT_TRUE(got);
    ASSERT_EQ(service.calls("task.plan").size(), before + 1);
    EXPECT_EQ(service.calls("task.plan").back(), c.sent);
  }
}

TEST_F(TaskPlanningTest, BeginSendsReuseOrModelNeverBoth) {
  auto reusing = plan();
  ASSERT_TRUE(begun(reusing));
  auto modelled = plan();
  modelled.reuse = false;
  ASSERT_TRUE(begun(modelled));
  auto changed = plan();
  // Choosing a model undoes the reuse the plan began with: the request carries m3 and no w3, while
  // folder, prompt and agent kind stay as they were.
  changed.change(std::nullopt, std::nullopt, std::optional<std::string>("m3"));
  ASSERT_TRUE(begun(changed));
  auto bare = plan();
  bare.reuse = false;
  bare.model.reset();
  ASSERT_TRUE(begun(bare));
  Json base{{"folder", "/src/site"}, {"prompt", "fix it"}, {"agent_kind", "codex"}};
  auto with = [&](const char* key, const char* value) {
    Json out = base;
    out[key] = value;
    return out;
  };
  // In order: reuse wins over the plan's m2, m2 goes out once reuse is off, m3 replaces both, and
  // with neither the request is just the base.
  EXPECT_EQ(service.calls("task.start"),
            (std::vector<Json>{with("reuse", "w3"), with("model", "m2"), with("model", "m3"), base}));
}

TEST_F(TaskPlanningTest, BeginRefreshesAndWatchesAfterASuccessOnly) {
  auto ok = begun(plan());
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->taskId, "t1");
  // The order matters here: the list is read after the start was answered, so the reading can
  // include the new task.
  EXPECT_EQ(service.methods(), (std::vector<std::string>{"task.start", "task.list"}));
  EXPECT_NE(model->tasksModel().taskWatcher.get(), nullptr);
  // One second is enough for the watcher's next reading. The count of two is the refresh made by
  // begin plus that one.
  wait(1.0);
  EXPECT_EQ(service.calls("task.list").size(), 2u) << "the watcher read it again";

  // A second world is needed because the first already has a watcher and a logged list call, so it
  // couldn't show that a failed start leaves both absent. The helper begun is tied to the
  // fixture's own model, hence the call written out.
  ModelWorld fresh;
  fresh.service.refuse("task.start", "bad_folder", "That folder isn't there.");
  std::optional<std::expected<TaskStarted, VornKit::TaskError>> got;
  fresh.model->tasksModel().begin(plan(), [&](auto outcome) { got = std::move(outcome); });
  fresh.main.drain();
  ASSERT_TRUE(got && !*got);
  EXPECT_EQ(VornKit::description(got->error()), "That folder isn't there.");
  EXPECT_EQ(fresh.service.methods(), std::vector<std::string>{"task.start"}) << "nothing read after a failure";
  EXPECT_EQ(fresh.model->tasksModel().taskWatcher.get(), nullptr);

  // The missing folder is caught before the service is asked. The count below stays at the one
  // start made at the top of this test, and the error is a TaskRefused with its own text, not a
  // reply from the service.
  auto noFolder = plan();
  noFolder.folder.reset();
  auto refused = begun(noFolder);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), VornKit::TaskError{VornKit::TaskRefused{"Pick a folder first."}});
  EXPECT_EQ(service.calls("task.start").size(), 1u) << "nothing sent without a folder";
}

TEST_F(TaskPlanningTest, StartSendsOnlyItsThreeAndRetryWatches) {
  auto got = outcome<TaskStarted>([&](auto done) { model->tasksModel().startTask("/f", "p", "grok", done); });
  ASSERT_TRUE(got);
  // Unlike begin, startTask leaves the list alone, so the single list call counted further down
  // must come from the retry.
  EXPECT_EQ(service.methods(), std::vector<std::string>{"task.start"}) << "no refresh";
  EXPECT_EQ(service.calls("task.start"),
            (std::vector<Json>{{{"folder", "/f"}, {"prompt", "p"}, {"agent_kind", "grok"}}}));
  auto retried = outcome<TaskStarted>([&](auto done) { model->tasksModel().retryTask("t0", done); });
  ASSERT_TRUE(retried);
  EXPECT_EQ(retried->taskId, "t2");
  EXPECT_EQ(service.calls("task.retry"), (std::vector<Json>{{{"task_id", "t0"}}}));
  EXPECT_EQ(service.calls("task.list").size(), 1u);
  EXPECT_NE(model->tasksModel().taskWatcher.get(), nullptr);

  service.answer("task.retry", {{"task_id", "t3"}});  // no snapshot: undecodable
  auto bad = outcome<TaskStarted>([&](auto done) { model->tasksModel().retryTask("t0", done); });
  ASSERT_FALSE(bad);
  EXPECT_TRUE(std::holds_alternative<VornShared::CoreError::badReply>(bad.error().value));
  // A reply that can't be decoded counts as a failure, so no refresh follows. No time passes in
  // this test either, so the watcher from the first retry adds no reading of its own.
  EXPECT_EQ(service.calls("task.list").size(), 1u);
}

TEST_F(TaskPlanningTest, TaskKinds) {
  using Kinds = std::vector<std::string>;
  // Without a known set of ready kinds the whole list is offered, in its fixed order.
  EXPECT_EQ(TasksModel::taskKinds(std::nullopt, std::nullopt), (Kinds{"claude", "codex", "vibe", "opencode", "grok"}));
  // An empty set is not the same as an unknown one: nothing is ready, and just the kind passed
  // second is left.
  EXPECT_EQ(TasksModel::taskKinds(std::set<std::string>{}, "grok"), Kinds{"grok"});
  // The result follows the fixed order, not the set's. The unknown "other" is dropped, and vibe is
  // put in its place in the order although it isn't among the ready ones.
  EXPECT_EQ(TasksModel::taskKinds(std::set<std::string>{"grok", "claude", "other"}, "vibe"),
            (Kinds{"claude", "vibe", "grok"}));
}

TEST_F(TaskPlanningTest, ReadyKindsAskedOnceInTenMinutesAndAgainAfterAFailure) {
  auto agent = [](const char* kind, const char* step) {
    return Json{{"kind", kind}, {"name", kind}, {"step", step}, {"command", kind}};
  };
  // Three agents at two different steps: codex is signed_out and must be missing from the answer,
  // which leaves claude and grok.
  service.answer(
      "agents.setup",
      {{"agents", Json::array({agent("claude", "ready"), agent("codex", "signed_out"), agent("grok", "ready")})}});
  // The outer optional says whether the callback ran, the inner one whether there is a set of
  // kinds at all. Both are needed, since an empty inner value is a valid answer.
  auto ask = [&] {
    std::optional<std::optional<std::set<std::string>>> got;
    model->tasksModel().readyTaskKinds([&](auto kinds) { got = kinds; });
    main.drain();
    if (!got) throw std::runtime_error("readyTaskKinds handed nothing back");
    return *got;
  };
  std::optional<std::set<std::string>> ready = std::set<std::string>{"claude", "grok"};
  EXPECT_EQ(ask(), ready);
  // At 599 seconds the remembered answer is still used, so the service has been asked once. The
  // one second added below makes 600, and the next call asks again.
  wait(599.0);
  EXPECT_EQ(ask(), ready);
  EXPECT_EQ(service.calls("agents.setup").size(), 1u);
  wait(1.0);
  service.refuse("agents.setup", "internal", "No.");
  EXPECT_EQ(ask(), ready) << "a failure keeps the last answer";
  service.answer("agents.setup", {{"agents", Json::array({agent("claude", "missing")})}});
  // No time passes after the refusal, so this third call shows that a failure doesn't start
  // another ten minutes. The kept answer is then replaced, even by one that has no ready kind.
  EXPECT_EQ(ask(), std::nullopt) << "asked again at once after a failure; none ready is none";
  EXPECT_EQ(service.calls("agents.setup").size(), 3u);
}

}  // namespace
}  // namespace VornKitTest

/*
 * Runs the attention model's pass over finished tasks and Vorn branches against a scripted
 * service, a test clock and a recording sink, and checks what is asked, reminded and remembered. A
 * pass starts from poll() or from watchWork() with a time of the test's choosing; after
 * watchWork() the tests drain the main queue before they look. Two kinds of state decide what a
 * pass does: the ReminderBook in the preferences, which outlives a model, and workWatch on the
 * model, which spaces passes a minute apart. A test that wants a fresh start has to reset both.
 */
#include "model_world.h"

#include "language_bundle.h"
#include "vornkit/helpers/fnv1a.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

using namespace std::chrono_literals;

// A sink that keeps the reminders it was handed.
class ReminderSink final : public VornKit::Notifying {
 public:
  // Compared as a whole, so a test catches a wrong id or task as well as wrong words.
  struct Reminder {
    std::string title, body, id;
    std::optional<std::string> task;
    bool operator==(const Reminder&) const = default;
  };
  void apply(const std::vector<VornKit::NoticeStep>&) override {}
  bool notifies() const override { return true; }
  void remind(const std::string& title, const std::string& body, const std::string& id,
              const std::optional<std::string>& task) override {
    reminders.push_back({title, body, id, task});
  }
  std::vector<Reminder> reminders;
};

// The task JSON carries waiting_since as whole milliseconds, so anything finer is cut off here.
std::int64_t milliseconds(VornShared::Date date) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
}

// A finished task with git facts, old enough or not depending on since. The agent is "w-" plus the
// id, which is why the reminder for t2 starts with "w-t2".
Json task(const std::string& id, const std::string& waiting, VornShared::Date since) {
  return Json{{"task_id", id},
              {"agent", "w-" + id},
              {"folder", "/p"},
              {"state", "done"},
              {"line", "Fixed the login page."},
              {"changed", 2},
              {"undo", false},
              {"git", {{"waiting", waiting}, {"waiting_since", milliseconds(since)}}}};
}

// A finished run with one project already merged into one branch. It has no parts, so the branch
// under "together" is the only one a pass can find in it.
Json mergedRun(const std::string& branch) {
  return Json{{"run_id", "r1"},
              {"goal", "g"},
              {"name", "n"},
              {"state", "done"},
              {"counts", {{"waiting", 0}, {"working", 0}, {"needs_you", 0}, {"done", 1}, {"failed", 0}}},
              {"changed", 1},
              {"parts", Json::array()},
              {"projects", Json::array({{{"root", "/src/site"},
                                         {"name", "site"},
                                         {"base", "main"},
                                         {"branch", "main"},
                                         {"ready", true},
                                         {"together", {{"state", "merged"}, {"branch", branch}, {"files", 1}}}}})},
              {"started", 0}};
}

// Throws instead of using ASSERT_TRUE, because GoogleTest's fatal assertions only work in
// functions that return void.
VornShared::TaskRecap recap(const Json& json) {
  auto decoded = VornShared::decode<VornShared::TaskRecap>(json);
  if (!decoded) throw std::runtime_error("the test's task doesn't decode: " + decoded.error().description());
  return *decoded;
}

class WatchWorkTest : public ::testing::Test, public ModelWorld {
 protected:
  WatchWorkTest() {
    // The notifier can be set from a weak pointer, as a later test does, so the fixture's own
    // shared pointer is what keeps the sink alive through the test.
    model->attentionModel().notifier.set(sink);
    service.answer("task.list", {{"tasks", Json::array()}});
    service.answer("settings.get", Json::object());  // undecodable: no notices, the threshold stays unread
  }
  VornShared::Date now() const { return clock->wall(); }
  // A failed assertion here returns from this helper alone; the calling test goes on with the
  // conductor as it was.
  void conduct(const std::string& branch) {
    auto run = VornShared::decode<VornShared::ConductorRun>(mergedRun(branch));
    ASSERT_TRUE(run) << run.error().description();
    model->tasksModel().conductor.set({*run});
  }
  std::shared_ptr<ReminderSink> sink = std::make_shared<ReminderSink>();
  VornSharedTest::LanguageBundle english = VornSharedTest::LanguageBundle::english();
};

TEST_F(WatchWorkTest, RunsAtMostOnceAMinuteWithThePoll) {
  // The service lists the same task that the model holds, so the first read doesn't empty the list
  // that the poll at 60 seconds depends on.
  service.answer("task.list", {{"tasks", Json::array({task("t1", "push", now())})}});
  model->tasksModel().tasks.set({recap(task("t1", "push", now()))});
  poll();
  EXPECT_EQ(service.calls("task.list").size(), 1u) << "a done task with git facts: the list is read first";
  wait(30);
  poll();
  EXPECT_EQ(service.calls("task.list").size(), 1u);
  wait(30);
  poll();
  EXPECT_EQ(service.calls("task.list").size(), 2u);
  // The recorded time is that of the pass that ran, 60 seconds in, and not that of the poll turned
  // away at 30.
  EXPECT_EQ(model->attentionModel().workWatch.get().last, now());
}

TEST_F(WatchWorkTest, AReadyTaskIsRemindedOnceAcrossRestarts) {
  // The two ages sit on both sides of the 30 minutes: t1 has waited 1799 seconds and is one short,
  // t2 has waited 1800 and is due at once.
  service.answer("task.list",
                 {{"tasks", Json::array({task("t1", "commit", now() - 1799s), task("t2", "commit", now() - 1800s)})}});
  model->tasksModel().refreshTasks({});
  main.drain();
  poll();
  ASSERT_EQ(sink->reminders.size(), 1u);
  EXPECT_EQ(sink->reminders[0],
            (ReminderSink::Reminder{"w-t2 has changes ready to commit", "Fixed the login page.", "ready-t2", "t2"}));
  // One second over the minute lets the next pass run, and by then t1 has waited 1799 + 61 = 1860
  // seconds.
  wait(61);
  poll();
  ASSERT_EQ(sink->reminders.size(), 2u) << "t1 reached its 30 minutes";
  EXPECT_EQ(sink->reminders[1].id, "ready-t1");
  wait(61);
  poll();
  EXPECT_EQ(sink->reminders.size(), 2u) << "never a second time";

  // Another app run over the same preferences.
  auto restarted = std::make_shared<VornKit::AppModel>(
      client, supervisor, 1.0, VornKit::seconds(5), VornKit::seconds(3),
      VornKit::AppModel::Surroundings{main, background, clock, defaults(), VornKit::Calendar("UTC")});
  // The new model has its own work watch, so its pass isn't held up by the last one of the old
  // model. It needs the sink too: without it the count would stay at 2 whatever the book says.
  restarted->attentionModel().notifier.set(sink);
  restarted->tasksModel().refreshTasks({});
  main.drain();
  restarted->attentionModel().watchWork(now(), {});
  main.drain();
  EXPECT_EQ(sink->reminders.size(), 2u) << "the book in the preferences survives the restart";
}

TEST_F(WatchWorkTest, WithoutASinkTasksAreStillMarked) {
  model->attentionModel().notifier.set(std::weak_ptr<VornKit::Notifying>());
  model->tasksModel().tasks.set({recap(task("t1", "commit", now() - 1h))});
  // Called directly, past the once-a-minute check. The task is marked although nobody could be
  // told, so a sink that arrives later doesn't get a reminder for it.
  model->attentionModel().remindReady(now(), defaults());
  EXPECT_EQ(VornKit::ReminderBook::load(defaults()).tasks, std::set<std::string>{"t1"});
}

TEST_F(WatchWorkTest, QuietHoursAndTheSwitchHoldEverythingBack) {
  auto store = defaults();
  ASSERT_TRUE(VornKit::QuietHours(true, 0, 1439, true).save(store));
  model->tasksModel().tasks.set({recap(task("t1", "commit", now() - 1h))});
  conduct("vorn/together-1");
  model->attentionModel().watchWork(now(), {});
  main.drain();
  // A day after first sight the branch would be due, and the task has waited far longer than 30
  // minutes, so only the quiet hours can explain the silence.
  model->attentionModel().watchWork(now() + 86400s, {});
  main.drain();
  EXPECT_TRUE(sink->reminders.empty()) << "quiet hours, even with approvals let through";
  EXPECT_TRUE(service.calls("git.branch_state").empty());
  auto book = VornKit::ReminderBook::load(store);
  EXPECT_EQ(book.branchesSeen.size(), 1u) << "the branch still got its first sight";
  // A task held back isn't marked as reminded, which leaves it free to be reminded once the quiet
  // hours are over.
  EXPECT_TRUE(book.tasks.empty());

  ASSERT_TRUE(VornKit::QuietHours::off.save(store));
  ASSERT_TRUE(VornKit::WorkReminders::set(false, store));
  // Quiet hours are off by now, and 86500 is 100 seconds after the previous pass, so neither they
  // nor the minute between passes can hide a reminder. That leaves the switch.
  model->attentionModel().watchWork(now() + 86500s, {});
  main.drain();
  EXPECT_TRUE(sink->reminders.empty()) << "switched off";
  EXPECT_TRUE(service.calls("git.branch_state").empty());
}

TEST_F(WatchWorkTest, ABranchIsAskedAboutADayLaterUntilTheServiceAnswers) {
  conduct("vorn/together-1");
  auto first = now();
  // The first pass that sees a branch only writes down the time. The day is counted from there,
  // not from when the run finished.
  model->attentionModel().watchWork(first, {});
  main.drain();
  EXPECT_TRUE(service.calls("git.branch_state").empty()) << "first sight only";
  model->attentionModel().watchWork(first + 86399s, {});
  main.drain();
  EXPECT_TRUE(service.calls("git.branch_state").empty()) << "a second short of a day";

  service.refuse("git.branch_state", "not_built", "Not built yet.");
  model->attentionModel().workWatch.set({});  // the pass a second later runs too
  model->attentionModel().watchWork(first + 86400s, {});
  main.drain();
  // Fatal, so that a missing call ends the test before the next line reads element 0.
  ASSERT_EQ(service.calls("git.branch_state").size(), 1u);
  EXPECT_EQ(service.calls("git.branch_state")[0], (Json{{"folder", "/src/site"}, {"branch", "vorn/together-1"}}));
  EXPECT_TRUE(sink->reminders.empty());

  service.answer("git.branch_state", {{"exists", true}, {"pushed", false}, {"merged", false}});
  // Exactly 60 seconds after the refused pass, the earliest moment another one may run. The
  // refusal left the branch unsettled, so it is still due.
  model->attentionModel().watchWork(first + 86460s, {});
  main.drain();
  ASSERT_EQ(service.calls("git.branch_state").size(), 2u) << "a failed call is asked again on a later pass";
  ASSERT_EQ(sink->reminders.size(), 1u);
  // The id is a hash of the project's root and the branch, joined by the character 0x1f. The task
  // is empty because the reminder is about a branch and belongs to no single task.
  EXPECT_EQ(sink->reminders[0],
            (ReminderSink::Reminder{
                "vorn/together-1 is still only on this Mac",
                "Vorn made it in site over a day ago, and it hasn't been pushed or merged. Open a pull request "
                "from its card, or push it yourself.",
                "branch-" + std::to_string(VornKit::fnv1a("/src/site\x1fvorn/together-1")), std::nullopt}));

  // Again a full minute later, so the pass does run and the unchanged count comes from the branch
  // being marked done.
  model->attentionModel().watchWork(first + 86520s, {});
  main.drain();
  EXPECT_EQ(service.calls("git.branch_state").size(), 2u) << "a replied branch is never asked again";
}

TEST_F(WatchWorkTest, WhatEachReplyLeaves) {
  struct Row {
    const char* name;
    std::string branch;
    Json reply;
    std::size_t asked;  // calls over three passes: first sight, a day later, a minute after that
    // Whether a reminder went out, and whether the branch ended up in branchesDone.
    bool reminded, done;
  };
  // Only a branch that exists and is neither pushed nor merged gives a reminder, but each complete
  // reply settles the branch. The reply without "pushed" settles nothing, so the branch is asked
  // about at 86400 seconds and again at 86460, which makes 2.
  const Row rows[] = {
      {"only here", "vorn/a", {{"exists", true}, {"pushed", false}, {"merged", false}}, 1, true, true},
      {"pushed", "vorn/a", {{"exists", true}, {"pushed", true}, {"merged", false}}, 1, false, true},
      {"merged", "vorn/a", {{"exists", true}, {"pushed", false}, {"merged", true}}, 1, false, true},
      {"gone", "vorn/a", {{"exists", false}, {"pushed", false}, {"merged", false}}, 1, false, true},
      {"without \"pushed\" the reply is no answer", "vorn/a", {{"exists", true}, {"merged", false}}, 2, false, false},
      {"a branch outside vorn/ is never asked",
       "feature/mine",
       {{"exists", true}, {"pushed", false}, {"merged", false}},
       0,
       false,
       false},
  };
  for (const auto& row : rows) {
    auto store = defaults();
    for (const char* key : {"vornBranchesSeen", "vornBranchesDone"}) ASSERT_TRUE(store.removeObject(key));
    // All rows share one model. The row before ended with a pass at 86460 seconds, so without this
    // reset the next row's pass at 0 would look like a clock that went back and wouldn't run.
    model->attentionModel().workWatch.set({});
    sink->reminders.clear();
    // The service keeps its record of calls from row to row, so each row counts from where the
    // last one stopped.
    auto before = service.calls("git.branch_state").size();
    conduct(row.branch);
    service.answer("git.branch_state", row.reply);
    for (auto after : {0s, 86400s, 86460s}) {
      model->attentionModel().watchWork(now() + after, {});
      main.drain();
    }
    EXPECT_EQ(service.calls("git.branch_state").size() - before, row.asked) << row.name;
    EXPECT_EQ(sink->reminders.size(), row.reminded ? 1u : 0u) << row.name;
    auto book = VornKit::ReminderBook::load(store);
    EXPECT_EQ(book.branchesDone.size(), row.done ? 1u : 0u) << row.name;
    // Being settled doesn't remove the first sight: the rows that end up done still have their one
    // entry here.
    EXPECT_EQ(book.branchesSeen.size(), row.asked > 0 ? 1u : 0u) << row.name << ": first sight only of vorn/ branches";
  }
}

}  // namespace
}  // namespace VornKitTest

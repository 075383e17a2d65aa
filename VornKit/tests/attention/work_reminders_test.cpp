/*
 * Checks the rules behind the reminders without a model or a service: which tasks and branches are
 * due, which branches count as Vorn's, how the wording comes out and how the record of past
 * reminders is stored. The plan functions take the time, the book, the switch and the quiet hours
 * as arguments, so each test can change one and keep the rest. ReminderBook links the two halves:
 * the due checks read it, and its own tests save it to preferences in a temporary folder and load
 * it back. Times are offsets from one fixed moment, which keeps limits exact to the second.
 */
#include "vornkit/attention/work_reminders.h"

#include "temp_folder.h"
#include "vornkit/helpers/fnv1a.h"
#include "vornkit/tasks/ready_words.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using VornKit::CloudProject;
using VornKit::CloudTransfer;
using VornKit::QuietHours;
using VornKit::ReminderBook;
using VornKit::VornBranch;
using VornShared::Date;
using VornShared::TaskRecap;
namespace ReminderPlan = VornKit::ReminderPlan;

// A fixed moment, 480,010 hours after the epoch, so that ages such as 1799 and 1800 seconds don't
// shift while the tests run.
const Date now = Date{} + std::chrono::hours(24 * 20000 + 10);

// Seconds may be fractional; the cast cuts them to the clock's own tick.
Date ago(double seconds) {
  return now - std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
}
std::int64_t millisecondsAgo(double seconds) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(ago(seconds).time_since_epoch()).count();
}

// With its defaults this is a task that is just due: done, waiting for a commit, and for exactly
// 1800 seconds. Tests change one thing at a time from there. Passing nullopt for since leaves the
// time out altogether.
TaskRecap ready(const std::string& id, std::string waiting = "commit", std::optional<double> since = 1800) {
  TaskRecap task;
  task.taskId = id;
  task.agent = "w-" + id;
  task.folder = "/home/me/" + id;
  task.state = TaskRecap::State::done;
  task.git = VornShared::TaskGit{};
  task.git->waiting = std::move(waiting);
  if (since) task.git->waitingSince = millisecondsAgo(*since);
  return task;
}

// Keeps the order, so comparing ids also checks the order in which tasks come back.
std::vector<std::string> ids(const std::vector<TaskRecap>& tasks) {
  std::vector<std::string> out;
  for (const auto& t : tasks) out.push_back(t.taskId);
  return out;
}

// due() both answers and records: a yes moves last to the given time, a no leaves it. Here last
// goes from now to now + 60s, stays there through the call an hour back, and so now + 120s is a
// full minute later and due again.
TEST(WorkWatchTest, AtMostOnceAMinute) {
  VornKit::WorkWatch watch;
  EXPECT_TRUE(watch.due(now));
  EXPECT_FALSE(watch.due(now + 30s));
  EXPECT_EQ(watch.last, now) << "a pass that isn't due leaves the time";
  EXPECT_TRUE(watch.due(now + 60s));
  EXPECT_FALSE(watch.due(now - 1h)) << "a clock that went back waits";
  EXPECT_TRUE(watch.due(now + 120s));
}

TEST(ReminderPlanTest, ReadyTasksDue) {
  auto failed = ready("failed");
  failed.failed = true;
  auto working = ready("working");
  working.state = TaskRecap::State::working;
  auto cloudId = ready("cloud:t1");
  auto inWorkspace = ready("ws");
  inWorkspace.folder = "/workspace/site";
  auto noGit = ready("nogit");
  noGit.git.reset();
  // Each task left out fails for one reason. 1799 seconds is one short of the limit; "push" is
  // past the commit; "nosince" has no time to measure from; the id "cloud:t1" and the folder
  // "/workspace/site" keep a task out although it is old enough. "later", at 7200 seconds, shows
  // that a task doesn't stop being due soon after the limit.
  const std::vector<TaskRecap> tasks{ready("29min", "commit", 1799),
                                     ready("30min"),
                                     ready("push", "push"),
                                     failed,
                                     working,
                                     ready("nosince", "commit", std::nullopt),
                                     cloudId,
                                     inWorkspace,
                                     noGit,
                                     ready("reminded"),
                                     ready("later", "commit", 7200)};
  ReminderBook book;
  book.tasks = {"reminded"};
  EXPECT_EQ(ids(ReminderPlan::due(tasks, book, now, true, QuietHours::Now::open)),
            (std::vector<std::string>{"30min", "later"}));
  EXPECT_TRUE(ReminderPlan::due(tasks, book, now, false, QuietHours::Now::open).empty()) << "switched off";
  // Quiet hours that let approvals through still hold these reminders back, since a reminder isn't
  // an approval.
  EXPECT_TRUE(ReminderPlan::due(tasks, book, now, true, QuietHours::Now::approvalsOnly).empty());
  EXPECT_TRUE(ReminderPlan::due(tasks, book, now, true, QuietHours::Now::nothing).empty());
}

TEST(ReminderPlanTest, BranchesDueADayAfterFirstSight) {
  const VornBranch seenDayAgo{"/p", "vorn/a", "p"}, seenJustUnder{"/p", "vorn/b", "p"}, done{"/p", "vorn/c", "p"},
      unseen{"/p", "vorn/d", "p"};
  ReminderBook book;
  // 86400 seconds is exactly a day and due, 86399 is not. The third has waited longest but is also
  // in branchesDone, which wins. The fourth has no entry, and without a first sight there is no
  // day to count.
  book.branchesSeen = {{seenDayAgo.key(), ago(86400)}, {seenJustUnder.key(), ago(86399)}, {done.key(), ago(90000)}};
  book.branchesDone = {done.key()};
  std::vector<VornBranch> all{seenDayAgo, seenJustUnder, done, unseen};
  EXPECT_EQ(ReminderPlan::branchesDue(all, book, now, true, QuietHours::Now::open),
            std::vector<VornBranch>{seenDayAgo});
  EXPECT_TRUE(ReminderPlan::branchesDue(all, book, now, false, QuietHours::Now::open).empty());
  EXPECT_TRUE(ReminderPlan::branchesDue(all, book, now, true, QuietHours::Now::approvalsOnly).empty());
  // The separator 0x1f keeps root and branch apart. In the literal the escape ends at "v" only
  // because that isn't a hex digit; a branch starting with a digit or a letter from a to f would
  // need the string split after the escape.
  EXPECT_EQ(seenDayAgo.key(), "/p\x1fvorn/a");
}

VornShared::ConductorRun run(std::vector<VornShared::ConductorRun::Project> projects,
                             std::vector<VornShared::ConductorRun::Part> parts) {
  VornShared::ConductorRun r;
  r.projects = std::move(projects);
  r.parts = std::move(parts);
  return r;
}
VornShared::ConductorRun::Part part(std::string state, std::string folder, std::optional<std::string> branch) {
  VornShared::ConductorRun::Part p;
  p.state = std::move(state);
  p.folder = std::move(folder);
  p.branch = std::move(branch);
  return p;
}
// Without together the project counts as not merged yet, and its branches are then looked for in
// the run's parts.
VornShared::ConductorRun::Project project(std::string root, std::string name,
                                          std::optional<VornShared::ConductorRun::Together> together = std::nullopt) {
  VornShared::ConductorRun::Project p;
  p.root = std::move(root);
  p.name = std::move(name);
  p.together = std::move(together);
  return p;
}

TEST(VornBranchesTest, FromSplitGoalsAndTransfers) {
  // The part's own branch vorn/p1 must not show up in the result, because the project's parts have
  // been merged into vorn/together-1.
  auto merged = run({project("/src/app", "app", VornShared::ConductorRun::Together{"merged", "vorn/together-1", 3})},
                    {part("done", "/src/app/.vorn/p1", "vorn/p1")});
  // One part per reason: vorn/s2 is still working, p4 has no branch, and feature/mine isn't a Vorn
  // branch. vorn/s1 exists under both roots and is kept twice, since the key is made of root and
  // branch together.
  auto open = run({project("/src/site", "site"), project("/src/api", "api")},
                  {part("done", "/src/site/.trees/p1", "vorn/s1"), part("working", "/src/site/.trees/p2", "vorn/s2"),
                   part("done", "/src/api-tree/p3", "vorn/a3"), part("done", "/src/api/p4", std::nullopt),
                   part("done", "/src/api/p5", "feature/mine"), part("done", "/src/api/p6", "vorn/s1")});
  // A transfer counts only when it went to the Mac, is done, names a branch and belongs to a
  // project whose folder is known. away-2 is still unpacking, away-3 went the other way, "lost"
  // isn't among the projects and "bare" has no origin.
  std::vector<CloudTransfer> transfers{
      {CloudTransfer::Direction::toMac, "site", CloudTransfer::Phase::done, CloudTransfer::Result{"vorn/s1"}},
      {CloudTransfer::Direction::toMac, "home", CloudTransfer::Phase::done, CloudTransfer::Result{"vorn/away-1"}},
      {CloudTransfer::Direction::toMac, "home", CloudTransfer::Phase::unpacking, CloudTransfer::Result{"vorn/away-2"}},
      {CloudTransfer::Direction::toCloud, "home", CloudTransfer::Phase::done, CloudTransfer::Result{"vorn/away-3"}},
      {CloudTransfer::Direction::toMac, "home", CloudTransfer::Phase::done, CloudTransfer::Result{std::nullopt}},
      {CloudTransfer::Direction::toMac, "lost", CloudTransfer::Phase::done, CloudTransfer::Result{"vorn/away-4"}},
      {CloudTransfer::Direction::toMac, "bare", CloudTransfer::Phase::done, CloudTransfer::Result{"vorn/away-5"}},
  };
  // The origin "~/code/home" is resolved with the home folder handed to of(), so it becomes
  // "/Users/me/code/home".
  std::vector<CloudProject> projects{{"site", CloudProject::Origin{"mac", "/src/site"}},
                                     {"home", CloudProject::Origin{"mac", "~/code/home"}},
                                     {"bare", std::nullopt}};
  auto branches = VornKit::VornBranches::of({merged, open}, transfers, projects, "/Users/me");
  // The order is part of the check: branches from runs come first, in the order of runs and
  // projects, then those from transfers.
  EXPECT_EQ(branches, (std::vector<VornBranch>{{"/src/app", "vorn/together-1", "app"},
                                               {"/src/site", "vorn/s1", "site"},
                                               {"/src/api", "vorn/a3", "api"},
                                               {"/src/api", "vorn/s1", "api"},
                                               {"/Users/me/code/home", "vorn/away-1", "home"}}))
      << "merged: only the together branch; unmerged: done parts whose folder has the root as a plain prefix; "
         "branches outside vorn/ left out; a key reached again (the site transfer) once, as first found";
}

TEST(VornBranchesTest, ReminderIdsAreFixed) {
  VornBranch branch{"/p", "vorn/a", "p"};
  EXPECT_EQ(VornKit::VornBranches::reminderId(branch), "branch-" + std::to_string(VornKit::fnv1a("/p\x1fvorn/a")));
  // Only the project's name differs. The id leaves it out, so renaming a project doesn't make its
  // branch look like a new one.
  EXPECT_EQ(VornKit::VornBranches::reminderId(branch),
            VornKit::VornBranches::reminderId(VornBranch{"/p", "vorn/a", "q"}));
}

class ReminderBookTest : public ::testing::Test {
 protected:
  // Has to stay above defaults: members are built in the order they are declared, and the
  // preferences' path is taken from this folder.
  VornSharedTest::TempFolder folder;
  VornShared::UserDefaults defaults{folder.path() + "/defaults", "vorn"};
};

TEST_F(ReminderBookTest, SavedAndLoaded) {
  ReminderBook book;
  book.tasks = {"t2", "t1"};
  book.branchesDone = {"b"};
  book.branchesSeen = {{"a", Date{} + std::chrono::seconds(1'700'000'000)}};
  ASSERT_TRUE(book.save(defaults));
  EXPECT_EQ(ReminderBook::load(defaults), book);
  // Names are stored sorted, whatever order they were added in, so {"t2", "t1"} is written as
  // ["t1","t2"].
  EXPECT_EQ(*defaults.object("remindedTasks"), nlohmann::json::parse(R"(["t1","t2"])"));
  // First sights are stored as seconds since the epoch, unlike the milliseconds in a task's
  // waitingSince.
  EXPECT_EQ(*defaults.object("vornBranchesSeen"), nlohmann::json::parse(R"({"a":1700000000.0})"));
}

TEST_F(ReminderBookTest, KeepsThe300MostRecentlySeen) {
  ReminderBook book;
  // One entry over the limit, each a second younger than the one before, so b0 is the oldest and
  // the only one that has to go.
  for (int i = 0; i < 301; ++i) book.branchesSeen["b" + std::to_string(i)] = now + std::chrono::seconds(i);
  ASSERT_TRUE(book.save(defaults));
  auto loaded = ReminderBook::load(defaults);
  EXPECT_EQ(loaded.branchesSeen.size(), 300u);
  EXPECT_FALSE(loaded.branchesSeen.contains("b0")) << "the oldest goes";
  EXPECT_TRUE(loaded.branchesSeen.contains("b1"));
  EXPECT_TRUE(loaded.branchesSeen.contains("b300"));
}

TEST_F(ReminderBookTest, EntriesOfTheWrongTypeReadAsEmpty) {
  struct Row {
    const char* key;
    const char* json;
  };
  // A single bad element empties the whole entry: in ["t1", 2] the good "t1" is lost as well, and
  // "yesterday" takes the valid 1.5 with it. 1e300 is a number, but far beyond what a date can
  // hold, so it must be refused before it is converted.
  const Row rows[] = {
      {"remindedTasks", R"("t1")"},           {"remindedTasks", R"(["t1", 2])"},
      {"vornBranchesDone", R"({"a": 1})"},    {"vornBranchesSeen", R"({"a": 1.5, "b": "yesterday"})"},
      {"vornBranchesSeen", R"(["a"])"},       {"vornBranchesSeen", R"({"a": 1e300})"},
      {"vornBranchesSeen", R"({"a": true})"},
  };
  for (const auto& row : rows) {
    ASSERT_TRUE(defaults.set(row.key, nlohmann::json::parse(row.json)));
    EXPECT_EQ(ReminderBook::load(defaults), ReminderBook{}) << row.key << " = " << row.json;
    // Removed after each row, or a value left behind could affect the next row's comparison with
    // an empty book.
    ASSERT_TRUE(defaults.removeObject(row.key));
  }
  ASSERT_TRUE(defaults.set("vornBranchesSeen", nlohmann::json::parse(R"({"a": 1700000000})")));
  EXPECT_EQ(ReminderBook::load(defaults).branchesSeen.size(), 1u) << "a whole number of seconds is a date";
}

TEST_F(ReminderBookTest, TheSwitch) {
  EXPECT_TRUE(VornKit::WorkReminders::on(defaults)) << "on when missing";
  // Only a stored Boolean can switch reminders off. The text "no" is ignored and the default, on,
  // applies.
  ASSERT_TRUE(defaults.set("remindAboutWork", "no"));
  EXPECT_TRUE(VornKit::WorkReminders::on(defaults)) << "on when not a Boolean";
  ASSERT_TRUE(VornKit::WorkReminders::set(false, defaults));
  EXPECT_FALSE(VornKit::WorkReminders::on(defaults));
}

TEST(ReadyWordsTest, ReadinessAndLabels) {
  // Still has "commit" as its waiting value, so the row proves that a failed task isn't ready
  // despite it. Its pull request is labelled all the same.
  auto failedWithPull = ready("f", "commit");
  failedWithPull.failed = true;
  failedWithPull.git->pullRequest = VornShared::TaskGit::Pull{"https://example.invalid/pr/12", 12};
  auto nothingWaits = ready("n");
  nothingWaits.git->waiting.reset();
  // A copy, so the pull request added next leaves nothingWaits without one and the two rows differ
  // in that alone.
  auto unnumbered = nothingWaits;
  unnumbered.git->pullRequest = VornShared::TaskGit::Pull{"u", std::nullopt};
  auto working = ready("w");
  working.state = TaskRecap::State::working;
  struct Row {
    TaskRecap task;
    bool isReady;
    std::optional<std::string> waiting, label;
  };
  // Readiness and label are separate: "review" is ready yet has no label, while a task that isn't
  // ready can have one through its pull request. The number appears in the label only when it is
  // known.
  const Row rows[] = {
      {ready("c"), true, "commit", "Ready to commit"},
      {ready("p", "push"), true, "push", "Ready to push"},
      {ready("o", "review"), true, "review", std::nullopt},
      {nothingWaits, false, std::nullopt, std::nullopt},
      {unnumbered, false, std::nullopt, "Pull request open"},
      {failedWithPull, false, std::nullopt, "Pull request #12 open"},
      {working, false, std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(VornKit::isReady(row.task), row.isReady) << row.task.taskId;
    EXPECT_EQ(VornKit::waiting(row.task), row.waiting) << row.task.taskId;
    EXPECT_EQ(VornKit::ReadyWords::state(row.task), row.label) << row.task.taskId;
  }
  auto since = ready("s");
  // Milliseconds here, seconds in the expected date: 1,700,000,000,000 becomes 1,700,000,000.
  since.git->waitingSince = 1'700'000'000'000;
  EXPECT_EQ(VornKit::waitingSince(since), Date{} + std::chrono::seconds(1'700'000'000));
  EXPECT_EQ(VornKit::waitingSince(failedWithPull), std::nullopt) << "not ready: none, though the value is there";
  EXPECT_EQ(VornKit::ReadyWords::group(), "Ready");
}

TEST(ReadyWordsTest, LinesAndTitles) {
  EXPECT_EQ(VornKit::ReadyWords::waitingLine(1), "1 task has work that isn't pushed yet");
  EXPECT_EQ(VornKit::ReadyWords::waitingLine(2), "2 tasks have work that isn't pushed yet");
  EXPECT_EQ(VornKit::ReadyWords::reminderTitle("w1"), "w1 has changes ready to commit");
  EXPECT_EQ(VornKit::ReadyWords::branchTitle("vorn/a"), "vorn/a is still only on this Mac");
  EXPECT_EQ(VornKit::ReadyWords::branchBody("site"),
            "Vorn made it in site over a day ago, and it hasn't been pushed or merged. Open a pull request from its "
            "card, or push it yourself.");
  // Tasks waiting for a commit and for a push count alike, giving 2. With reminders off, or with
  // no tasks, there is no line at all, not one that says 0.
  EXPECT_EQ(ReminderPlan::wakeLine({ready("a"), ready("b", "push")}, true), "2 tasks have work that isn't pushed yet");
  EXPECT_EQ(ReminderPlan::wakeLine({ready("a")}, false), std::nullopt);
  EXPECT_EQ(ReminderPlan::wakeLine({}, true), std::nullopt);
  EXPECT_EQ(ReminderPlan::unpushed({ready("a"), ready("b", "push"), ready("c", "")}), 3);
}

TEST(ReadyWordsTest, TaskNames) {
  auto task = ready("t");
  // The agent's name comes first; the folder isn't looked at while there is one.
  EXPECT_EQ(ReminderPlan::taskName(task), "w-t");
  task.agent = "";
  // The name is then the last part of the folder, and a slash at the end doesn't change it:
  // "/home/me/site/" gives "site" too. The root has no last part and stays "/".
  for (auto [folder, name] : std::initializer_list<std::pair<const char*, const char*>>{
           {"/home/me/site", "site"}, {"/home/me/site/", "site"}, {"site", "site"}, {"/", "/"}, {"", ""}}) {
    task.folder = folder;
    EXPECT_EQ(ReminderPlan::taskName(task), name) << folder;
  }
}

}  // namespace

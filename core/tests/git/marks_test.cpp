/*
 * Checks what is remembered about a task by its id, and what a task's files still wait for: a
 * commit, a push or nothing. note_start, note_committed and note_pull record events, and facts
 * combines them with a look at the repository. That look is cached, so the tests move a manual
 * clock to decide when it is repeated. The uncached functions, waiting_now and branch_state, are
 * also called directly on prepared repositories.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "git/marks.h"
#include "git_fixture.h"

namespace {

using commit::waiting::BranchState;
using commit::waiting::Waiting;
using git_test::GitTest;
namespace fs = std::filesystem;

class MarksTest : public GitTest {
 protected:
  // The marks are found by task id alone, not by repository, and the tests share ids. Forgetting
  // them here keeps one test's notes out of the next; the base class then removes the folders.
  void TearDown() override {
    for (const char* id : {"t1-1", "t1-2", "t1-3"}) commit::forget(id);
    GitTest::TearDown();
  }
};

TEST_F(MarksTest, BeforeListsWhatStatusShows) {
  auto root = repo();
  write(root / ".gitignore", "*.log\n");
  sh(root, "git add .gitignore && git commit -qm ignore");
  write(root / "README.md", "changed\n");
  write(root / "notes/a.md", "new\n");
  write(root / "notes/b.md", "new\n");
  write(root / "debug.log", "ignored\n");
  fs::create_directories(root / "sub");
  // Asked from a subfolder, it still answers with paths from the root. The untracked folder is one
  // entry, "notes/", not its two files; the ignored log and the empty sub folder don't appear.
  EXPECT_EQ(commit::before_task((root / "sub").string(), env()), (std::vector<std::string>{"README.md", "notes/"}));
  // Outside a repository the answer is unset, which differs from an empty list, where nothing had
  // changed.
  EXPECT_EQ(commit::before_task(home().string(), env()), std::nullopt);

  commit::note_start("t1-1", root.string(), env());
  EXPECT_EQ(commit::before_of("t1-1"), (std::vector<std::string>{"README.md", "notes/"}));
  commit::note_start("t1-2", home().string(), env());
  EXPECT_EQ(commit::before_of("t1-2"), std::nullopt);
  commit::forget("t1-1");
  EXPECT_EQ(commit::before_of("t1-1"), std::nullopt);
  // Asking for the mark of a forgotten id still works and gives one without a commit.
  EXPECT_FALSE(commit::mark("t1-1").committed);
}

TEST_F(MarksTest, FactsOutsideARepositoryAndWithoutChanges) {
  clocks::Manual clock;
  // The task has a change, but its folder isn't in a repository, so there are no facts at all.
  EXPECT_EQ(commit::facts("t1-1", home().string(), std::vector<task::Change>{{"a", "added"}}, clock, env()),
            std::nullopt);
  auto root = repo();
  write(root / "a.txt", "a\n");
  commit::Committed made{"abc", "ab", "main", true};
  commit::note_committed("t1-1", made);
  commit::note_pull("t1-1", {"https://x/pull/3", 3});
  // With the changes unknown, the noted commit and pull request are still reported; just the
  // waiting fields stay unset.
  auto facts = commit::facts("t1-1", root.string(), std::nullopt, clock, env());
  EXPECT_EQ(facts, (commit::Facts{made, commit::Opened{"https://x/pull/3", 3}, std::nullopt, std::nullopt}));
  // A pull request ends the waiting even with files left.
  EXPECT_EQ(commit::facts("t1-1", root.string(), std::vector<task::Change>{{"a.txt", "added"}}, clock, env())->waiting,
            std::nullopt);
  nlohmann::json json = *facts;
  // Unset fields are left out of the JSON rather than written as null.
  EXPECT_EQ(json, nlohmann::json::parse(R"({"commit":{"commit":"abc","short":"ab","branch":"main","github":true},
                                            "pull_request":{"url":"https://x/pull/3","number":3}})"));
}

TEST_F(MarksTest, WaitingIsCheckedAtMostEveryThirtySeconds) {
  clocks::Manual clock;
  auto root = github_repo();
  sh(root, "git checkout -q -b vorn/work");
  commit::note_start("t1-1", root.string(), env());
  // Written after note_start, so it isn't among the files that had changed before the task and
  // counts as the task's own.
  write(root / "a.txt", "a\n");
  std::vector<task::Change> changes{{"a.txt", "added"}};

  auto first = commit::facts("t1-1", root.string(), changes, clock, env());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->waiting, Waiting::commit);
  ASSERT_TRUE(first->waiting_since);
  auto since = *first->waiting_since;

  // Committed by the person meanwhile: the answer within 29 s is the cached one.
  sh(root, "git add a.txt && git commit -qm a");
  clock.advance(std::chrono::seconds(29));
  EXPECT_EQ(commit::facts("t1-1", root.string(), changes, clock, env())->waiting, Waiting::commit);
  // This makes exactly 30 seconds since the first look, the point at which the cached answer runs
  // out.
  clock.advance(std::chrono::seconds(1));
  // Looked at again, nothing is waiting: the commit wasn't made for the task.
  auto later = commit::facts("t1-1", root.string(), changes, clock, env());
  EXPECT_EQ(later->waiting, std::nullopt);
  EXPECT_EQ(later->waiting_since, std::nullopt);

  // Uncommitted again, for a while: the first moment stays.
  write(root / "a.txt", "b\n");
  // The last look found nothing waiting, and that answer is cached as well, so the new edit shows
  // only after another 30 seconds.
  clock.advance(std::chrono::seconds(30));
  auto again = commit::facts("t1-1", root.string(), changes, clock, env());
  EXPECT_EQ(again->waiting, Waiting::commit);
  since = *again->waiting_since;
  clock.advance(std::chrono::seconds(30));
  // A repeated look with the same result keeps the time at which the waiting began.
  EXPECT_EQ(commit::facts("t1-1", root.string(), changes, clock, env())->waiting_since, since);

  // Committed for the task on a branch that has no upstream yet: it waits for a push, since now.
  sh(root, "git commit -qam b");
  commit::note_committed("t1-1", {"c", "s", "vorn/work", true});
  // One second is far less than the cache's 30, so the changed answer below shows that noting a
  // commit makes the next call look again.
  clock.advance(std::chrono::seconds(1));
  auto push = commit::facts("t1-1", root.string(), changes, clock, env());
  EXPECT_EQ(push->waiting, Waiting::push);
  // Going from waiting for a commit to waiting for a push starts a new time.
  EXPECT_GT(*push->waiting_since, since);

  sh(root, "git push -q -u origin vorn/work");
  clock.advance(std::chrono::seconds(30));
  EXPECT_EQ(commit::facts("t1-1", root.string(), changes, clock, env())->waiting, std::nullopt);
}

TEST_F(MarksTest, BusyOrUnreadableRepositoriesWaitForNothing) {
  auto root = repo();
  write(root / "a.txt", "a\n");
  std::vector<task::Change> changes{{"a.txt", "added"}};
  // The three unset arguments leave out the files changed before the task and what is noted about
  // it, so the untracked file alone decides.
  EXPECT_EQ(commit::waiting::waiting_now(root.string(), changes, std::nullopt, std::nullopt, std::nullopt, env()),
            Waiting::commit);
  // A file changed before the task isn't the task's to commit.
  EXPECT_EQ(commit::waiting::waiting_now(root.string(), changes, std::vector<std::string>{"a.txt"}, std::nullopt,
                                         std::nullopt, env()),
            std::nullopt);
  // Git takes this file as a sign of a merge in progress. The same arguments gave Waiting::commit
  // a few lines up.
  write(root / ".git/MERGE_HEAD", "x");
  EXPECT_EQ(commit::waiting::waiting_now(root.string(), changes, std::nullopt, std::nullopt, std::nullopt, env()),
            std::nullopt);
}

TEST_F(MarksTest, BranchStates) {
  auto root = github_repo();
  // Leaves "merged" on main's commit, "ahead" one pushed commit further, and "local" on that same
  // commit without an upstream, then returns to main.
  sh(root,
     "git branch merged && git checkout -q -b ahead && echo x > x && git add x && git commit -qm x && "
     "git push -q -u origin ahead && git checkout -q -b local && git checkout -q main");
  struct Case {
    const char* branch;
    BranchState want;
  };
  // The fields are exists, pushed and merged. "local" holds a commit that is on the remote through
  // "ahead", yet doesn't count as pushed, because a branch is measured against its own upstream.
  const Case cases[] = {
      {"main", {true, true, false}},    // checked out: never merged
      {"merged", {true, false, true}},  // no upstream
      {"ahead", {true, true, false}},   // pushed, not in HEAD
      {"local", {true, false, false}},  // no upstream
      {"nothing", {false, false, false}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(commit::waiting::branch_state(root.string(), c.branch, env()), c.want) << c.branch;
  // One commit more than the upstream has is enough to make pushed false again.
  sh(root, "git checkout -q ahead && echo y > y && git add y && git commit -qm y");
  EXPECT_EQ(commit::waiting::branch_state(root.string(), "ahead", env()), (BranchState{true, false, false}));
  // No repository gives an unset answer, whereas a missing branch in a repository gives a state
  // with exists false.
  EXPECT_EQ(commit::waiting::branch_state(home().string(), "main", env()), std::nullopt);
  nlohmann::json json = BranchState{true, false, true};
  EXPECT_EQ(json, nlohmann::json::parse(R"({"exists":true,"pushed":false,"merged":true})"));
}

}  // namespace

/*
 * Runs commit::commit on real temporary repositories and reads the outcome back with plain git
 * commands. Most cases start from worked(), which mixes the task's own changes with a file the
 * person has staged, so that a commit taking too much or too little shows up. A successful call is
 * checked through the log, the files in HEAD and the branch. A refused one is checked by taking
 * state() before and after the call, which must be equal.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "git/commit.h"
#include "git_fixture.h"

namespace {

using git_test::GitTest;
namespace fs = std::filesystem;

// Adds to the git fixture a half-finished piece of work, the task's list of changes and a
// confirmation that ticks both files. Tests vary one of these and keep the rest.
class CommitTest : public GitTest {
 protected:
  // The task edited login.ts and added new.ts; the person staged theirs.txt.
  fs::path worked() {
    auto root = repo();
    write(root / "login.ts", "old\n");
    write(root / "theirs.txt", "old\n");
    sh(root, "git add -A && git commit -qm base");
    // Edited after the base commit and left unstaged, while new.ts stays untracked. The code under
    // test has to stage both itself, next to a theirs.txt that is staged already.
    write(root / "login.ts", "new\n");
    write(root / "new.ts", "new\n");
    write(root / "theirs.txt", "staged\n");
    sh(root, "git add theirs.txt");
    return root;
  }
  std::vector<task::Change> changes{{"login.ts", "edited"}, {"new.ts", "added"}};
  // In order: the ticked files, the subject, the body and the new branch's name. An unset branch
  // means the commit goes on the current one.
  commit::Confirmed both{{"login.ts", "new.ts"}, "Fix login", "", std::nullopt};

  // Everything about the repository a refused commit must leave alone.
  std::string state(const fs::path& root) const {
    // Covers the commit and branch HEAD is on, the index and working files, and the list of
    // branches. On a detached HEAD symbolic-ref prints nothing, which is a state of its own to
    // compare. With -uall each untracked file is listed by itself instead of by folder.
    return sh(root,
              "git rev-parse HEAD; git symbolic-ref -q HEAD || true; git status --porcelain=v1 -uall; "
              "git branch --list");
  }
};

TEST_F(CommitTest, CommitsExactlyTheTicksAndLeavesWhatThePersonStaged) {
  auto root = worked();
  auto made = commit::commit(root.string(), changes, both, env());
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(made->commit, sh(root, "git rev-parse HEAD"));
  EXPECT_EQ(made->short_id, sh(root, "git rev-parse --short HEAD"));
  EXPECT_EQ(made->branch, "main");
  // repo() sets up no remote, so there is no GitHub to report.
  EXPECT_FALSE(made->github);
  EXPECT_EQ(sh(root, "git log -1 --format=%B"), "Fix login");
  EXPECT_EQ(sh(root, "git show --name-only --format= HEAD"), "login.ts\nnew.ts");
  // The M in the first column means theirs.txt is still staged. It is also the only line, so the
  // two committed files are clean.
  EXPECT_EQ(sh(root, "git status --porcelain=v1"), "M  theirs.txt");
}

// Line feeds and runs of blanks in the subject become single blanks: " Fix\nthe   login \n" is
// committed as "Fix the login". The body is trimmed at both ends, and one that is blank after that
// adds nothing to the message.
TEST_F(CommitTest, SubjectOnOneLineAndABlankBodyAddsNoParagraph) {
  auto root = worked();
  auto made =
      commit::commit(root.string(), changes, {{"login.ts"}, " Fix\nthe   login \n", " \n\t", std::nullopt}, env());
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(sh(root, "git log -1 --format=%B"), "Fix the login");
  // A fresh edit, because the first commit left login.ts clean and a second one would be refused
  // with "nothing".
  write(root / "login.ts", "newer\n");
  ASSERT_TRUE(
      commit::commit(root.string(), changes, {{"login.ts"}, "Again", "\n  Why it changed.\n", std::nullopt}, env()));
  EXPECT_EQ(sh(root, "git log -1 --format=%B"), "Again\n\nWhy it changed.");
}

TEST_F(CommitTest, RefusalsLeaveTheRepositoryAlone) {
  struct Case {
    const char* name;
    std::string setup;
    // Unset means that the task's changes aren't known, which is refused with its own code rather
    // than treated as an empty list.
    std::optional<std::vector<task::Change>> changes;
    commit::Confirmed confirmed;
    commit::Refusal want;
  };
  const std::vector<task::Change> task = changes;
  const Case cases[] = {
      {"unknown",
       "",
       std::nullopt,
       both,
       {"unknown", "Vorn couldn't tell which files this task changed, so it won't commit for it."}},
      {"merging",
       "touch .git/MERGE_HEAD",
       task,
       both,
       {"merging", "app is in the middle of a merge. Finish or abort it in your terminal, then try again."}},
      {"no_subject",
       "",
       task,
       {{"login.ts"}, " \n \t", "", std::nullopt},
       {"no_subject", "Write the commit's first line, then commit."}},
      {"no_files", "", task, {{}, "Fix", "", std::nullopt}, {"no_files", "Tick at least one file to commit."}},
      {"not_the_tasks",
       "",
       task,
       {{"login.ts", "theirs.txt"}, "Fix", "", std::nullopt},
       {"not_the_tasks", "Vorn only commits the files this task changed, and theirs.txt isn't one."}},
      {"no_identity", "git config --global --unset user.email", task, both, {"no_identity", commit::no_identity()}},
      {"bad_branch",
       "",
       task,
       {{"login.ts"}, "Fix", "", "a b"},
       {"bad_branch", "\"a b\" can't be a branch's name. Pick another."}},
      {"dash_branch",
       "",
       task,
       {{"login.ts"}, "Fix", "", "-x"},
       {"bad_branch", "\"-x\" can't be a branch's name. Pick another."}},
      {"branch_taken",
       "git branch vorn/fix",
       task,
       {{"login.ts"}, "Fix", "", " vorn/fix "},
       {"branch_taken", "There's a branch called vorn/fix already. Pick another name."}},
      {"detached",
       "git checkout -q --detach",
       task,
       both,
       {"detached",
        "app isn't on a branch right now (a detached HEAD). Commit on a new branch, or switch to one "
        "first."}},
      {"nothing",
       "git add -A && git commit -qm all",
       task,
       both,
       {"nothing", "Nothing left to commit: this task's changes are committed already, or were undone."}},
  };
  for (const auto& c : cases) {
    auto root = worked();
    // The setup runs before the snapshot, so what it does itself, such as adding a branch or
    // detaching HEAD, isn't taken for a change by the refused commit.
    if (!c.setup.empty()) sh(root, c.setup);
    auto before = state(root);
    auto got = commit::commit(root.string(), c.changes, c.confirmed, env());
    ASSERT_FALSE(got) << c.name;
    // Code and message are compared together, so the wording shown to the person is fixed here
    // too. The name " vorn/fix " is refused as vorn/fix, which shows that it is trimmed before the
    // lookup.
    EXPECT_EQ(got.error(), c.want) << c.name;
    EXPECT_EQ(state(root), before) << c.name;
    // worked() uses the same folder each time, so the repository has to go before the next case
    // builds its own.
    fs::remove_all(root);
    // Puts back the address that the no_identity case unsets in the global config. Without it the
    // base commit in the next worked() would fail.
    sh(home(), "git config --global user.email t@example.invalid");
  }
  auto outside = commit::commit(home().string(), changes, both, env());
  EXPECT_EQ(outside.error(),
            (commit::Refusal{"not_git", "home isn't in a git project, so there's nothing to commit."}));
}

TEST_F(CommitTest, IgnoredTicksAreLeftOut) {
  auto root = worked();
  write(root / ".gitignore", "*.log\n");
  // A plain commit takes the whole index, so the staged theirs.txt goes in here as well.
  sh(root, "git add .gitignore && git commit -qm ignore");
  write(root / "debug.log", "x\n");
  // The log is listed as the task's own change; otherwise the refusal would be "not_the_tasks" and
  // the ignore rule would never be reached.
  std::vector<task::Change> with_log{{"login.ts", "edited"}, {"debug.log", "added"}};
  auto only_log = commit::commit(root.string(), with_log, {{"debug.log"}, "Log", "", std::nullopt}, env());
  ASSERT_FALSE(only_log);
  EXPECT_EQ(only_log.error().code, "nothing");
  // Next to a file that can be committed, the ignored one is dropped without a refusal. Ticked
  // alone, it leaves nothing to commit.
  auto made = commit::commit(root.string(), with_log, {{"login.ts", "debug.log"}, "Fix", "", std::nullopt}, env());
  ASSERT_TRUE(made);
  EXPECT_EQ(sh(root, "git show --name-only --format= HEAD"), "login.ts");
}

// Changes and ticks are relative to the folder passed in, not to the repository's root: index.ts,
// given with app/web, is committed as app/web/index.ts.
TEST_F(CommitTest, ATaskBelowTheRootCommitsItsOwnPaths) {
  auto root = repo();
  write(root / "app/web/index.ts", "old\n");
  sh(root, "git add -A && git commit -qm base");
  write(root / "app/web/index.ts", "new\n");
  write(root / "app/web/extra.ts", "new\n");
  auto made = commit::commit((root / "app/web").string(),
                             std::vector<task::Change>{{"index.ts", "edited"}, {"extra.ts", "added"}},
                             {{"index.ts", "extra.ts"}, "Web", "", std::nullopt}, env());
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(sh(root, "git show --name-only --format= HEAD"), "app/web/extra.ts\napp/web/index.ts");
}

TEST_F(CommitTest, OnANewBranch) {
  auto root = worked();
  auto made = commit::commit(root.string(), changes, {{"login.ts"}, "Fix", "", "vorn/fix"}, env());
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(made->branch, "vorn/fix");
  EXPECT_EQ(sh(root, "git symbolic-ref --short HEAD"), "vorn/fix");
  // One commit ahead of main means that main itself didn't move.
  EXPECT_EQ(sh(root, "git rev-list --count main..vorn/fix"), "1");

  // From a detached HEAD the commit lands on the new branch.
  sh(root, "git checkout -q --detach");
  write(root / "login.ts", "again\n");
  // The same detached HEAD without a branch name is refused as "detached"; naming a new branch is
  // what makes it possible.
  auto detached = commit::commit(root.string(), changes, {{"login.ts"}, "Again", "", "vorn/again"}, env());
  ASSERT_TRUE(detached) << detached.error().message;
  EXPECT_EQ(detached->branch, "vorn/again");
  EXPECT_EQ(sh(root, "git log -1 --format=%s vorn/again"), "Again");
}

// The hook runs once the branch and the index have been prepared, so a failure there has to take
// both back.
TEST_F(CommitTest, AFailingHookUndoesOurSteps) {
  auto root = worked();
  write(root / ".git/hooks/pre-commit",
        "#!/bin/sh\necho checking >&2\necho 'lint: new.ts is not formatted' >&2\nexit 1\n");
  // Git skips a hook that isn't executable, and the commit would then go through.
  fs::permissions(root / ".git/hooks/pre-commit", fs::perms::owner_all);
  auto before = state(root);
  auto index = sh(root, "git ls-files --stage");
  auto got = commit::commit(root.string(), changes, {{"login.ts", "new.ts"}, "Fix", "", "vorn/fix"}, env());
  ASSERT_FALSE(got);
  // The hook writes two lines to stderr and the refusal quotes the last.
  EXPECT_EQ(got.error(), (commit::Refusal{"commit_failed", "Git didn't commit: lint: new.ts is not formatted"}));
  EXPECT_EQ(state(root), before);
  // Compares the index entry by entry, with blob ids and modes, which is finer than the status
  // letters in state().
  EXPECT_EQ(sh(root, "git ls-files --stage"), index);
  EXPECT_EQ(sh(root, "git branch --list vorn/fix"), "");
  EXPECT_EQ(sh(root, "git status --porcelain=v1 new.ts"), "?? new.ts");
}

}  // namespace

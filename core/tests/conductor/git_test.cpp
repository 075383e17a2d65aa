// The conductor's git layer against real repositories.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "conductor/git.h"
#include "conductor/conductor_fixture.h"

namespace conductor::git {
namespace {

namespace fs = std::filesystem;

class ConductorGit : public conductor_test::ConductorGitTest {};

TEST_F(ConductorGit, CommitAllCommitsEverythingOnceAndFallsBackToVornsIdentity) {
  auto root = repo();
  const std::string before = sh(root, "git rev-parse HEAD");
  // With nothing to commit, the answer is the present HEAD and no commit is made.
  auto same = commit_all(root.string(), "nothing");
  ASSERT_TRUE(same) << same.error();
  EXPECT_EQ(*same, before);

  sh(home(), "git config --global --unset user.email");
  // Signing is on and the pre-commit hook exits with 1, either of which could stop a plain commit,
  // so this one goes through only if commit_all passes over both. The hooks folder is untracked
  // too and goes into the same commit, which is why the status is empty afterwards.
  sh(root,
     "git config commit.gpgsign true && git config core.hooksPath hooks && mkdir hooks && "
     "printf '#!/bin/sh\\nexit 1\\n' > hooks/pre-commit && chmod +x hooks/pre-commit");
  write(root / "new.txt", "new\n");
  auto made = commit_all(root.string(), "Vorn: part 1 of n: T");
  ASSERT_TRUE(made) << made.error();
  EXPECT_NE(*made, before);
  EXPECT_EQ(sh(root, "git log -1 --format='%an <%ae>|%cn <%ce>|%s'"),
            std::string("Vorn <") + kEmail + ">|Vorn <" + kEmail + ">|Vorn: part 1 of n: T");
  EXPECT_EQ(sh(root, "git status --porcelain"), "");
}

TEST_F(ConductorGit, ThePersonsIdentityIsKeptWhenTheRepositoryHasOne) {
  auto root = repo();
  write(root / "new.txt", "new\n");
  ASSERT_TRUE(commit_all(root.string(), "m"));
  EXPECT_EQ(sh(root, "git log -1 --format='%an <%ae>'"), "Tester <t@example.invalid>");
}

TEST_F(ConductorGit, FailureTextIsTheLastNonBlankLineOfOutputThenErrors) {
  struct Case {
    Outcome outcome;
    std::string text;
  };
  // The first case passes over "err" because the output has a line of its own, and drops its \r.
  // The second has no output, so it falls to the errors and trims the spaces round "two". In the
  // third both are blank, which leaves the fixed text.
  const std::vector<Case> cases{
      {{false, "first\nlast line\r\n\n  \n", "err"}, "last line"},
      {{false, "", "one\n  two  \n\n"}, "two"},
      {{false, " \n", "\n"}, "git failed"},
  };
  for (const auto& c : cases) {
    auto out = said(c.outcome);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), c.text);
  }
  // Success hands the output back untouched, with its newline; the trimming is for failures.
  EXPECT_EQ(said({true, "as is\n", ""}), "as is\n");
}

TEST_F(ConductorGit, HeadOfARepositoryWithoutACommitSaysSo) {
  auto root = home() / "fresh";
  fs::create_directories(root);
  sh(root, "git init -q");
  auto got = head(root.string());
  ASSERT_FALSE(got);
  // The sentence names the folder by its last component, not by its whole path.
  EXPECT_EQ(got.error(), "fresh has no commit yet, so Vorn can't give each part a branch. Commit once first.");
  auto made = repo();
  EXPECT_EQ(head(made.string()).value(), sh(made, "git rev-parse HEAD"));
}

TEST_F(ConductorGit, TheExcludeFileGetsThePatternOnceKeepingItsMode) {
  auto root = repo();
  auto file = root / ".git/info/exclude";
  struct Case {
    std::optional<std::string> before;
    std::string after;
  };
  const std::string added = "# Vorn's worktrees for a goal split across agents\n/.vorn/\n";
  // Without a file, one is made with the two lines alone. "*.log" without a newline gets one
  // first, or the comment would join that pattern. In the last case a line that equals /.vorn/
  // once trimmed counts as present, so the file stays byte for byte, even without a final newline.
  const std::vector<Case> cases{
      {std::nullopt, added},
      {"*.log", "*.log\n" + added},
      {"*.log\n", "*.log\n" + added},
      {"a\n  /.vorn/  \nb", "a\n  /.vorn/  \nb"},
  };
  for (const auto& c : cases) {
    fs::remove(file);
    if (c.before) {
      write(file, *c.before);
      // A mode a new file wouldn't usually get, so replacing the file without carrying its mode
      // over would show below.
      chmod(file.c_str(), 0640);
    }
    ASSERT_TRUE(exclude_vorn(root.string()));
    EXPECT_EQ(slurp(file), c.after);
    if (c.before) {
      struct stat st {};
      stat(file.c_str(), &st);
      EXPECT_EQ(st.st_mode & 0777, 0640u);
    }
  }
  // The loop leaves the last case's file in place, so this call finds the pattern and must change
  // nothing.
  ASSERT_TRUE(exclude_vorn(root.string()));
  EXPECT_EQ(slurp(file), "a\n  /.vorn/  \nb");
}

TEST_F(ConductorGit, WorktreesAreMadeBelowTheRootWithoutFollowingALink) {
  auto root = repo();
  const std::string base = sh(root, "git rev-parse HEAD");
  auto tree = tree_path(root.string(), "n-1");
  EXPECT_EQ(tree, (root / ".vorn/worktrees/n-1").string());
  ASSERT_TRUE(add_worktree(root.string(), tree, "vorn/n-1", base));
  EXPECT_TRUE(branch_exists(root.string(), "vorn/n-1"));
  EXPECT_FALSE(branch_exists(root.string(), "vorn/n-2"));
  // The worktree lies inside the repository, so an empty status means /.vorn/ was already excluded
  // when add_worktree returned.
  EXPECT_EQ(sh(root, "git status --porcelain"), "");
  // A new folder but a branch that exists: git won't create it twice, and the failure comes back
  // as a sentence that names the project.
  auto again = add_worktree(root.string(), tree_path(root.string(), "n-2"), "vorn/n-1", base);
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().starts_with("Vorn couldn't make a branch for this part in app (")) << again.error();

  auto other = repo("other");
  fs::create_directories(dir / "elsewhere");
  // Here .vorn is a link to a folder outside the repository. Making the folders below it must stop
  // at the link, and the folder being empty afterwards shows that nothing was written through it.
  fs::create_symlink(dir / "elsewhere", other / ".vorn");
  auto linked =
      add_worktree(other.string(), tree_path(other.string(), "n-1"), "vorn/n-1", sh(other, "git rev-parse HEAD"));
  ASSERT_FALSE(linked);
  EXPECT_TRUE(linked.error().starts_with("Couldn't make " + (other / ".vorn/worktrees").string())) << linked.error();
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));

  ASSERT_TRUE(remove_worktree(root.string(), tree, false));
  EXPECT_FALSE(fs::exists(tree));
}

TEST_F(ConductorGit, MergeReportsConflictsOrWhyItStoppedAndLeavesNoMergeGoing) {
  auto root = repo();
  const std::string base = sh(root, "git rev-parse HEAD");
  // Both branches leave the same commit and rewrite the same line of README.md, so whichever is
  // merged first goes in and the other conflicts.
  sh(root,
     "git checkout -q -b one && echo one > README.md && git commit -qam one && git checkout -q main && "
     "git checkout -q -b two && echo two > README.md && git commit -qam two && git checkout -q main");
  auto tree = tree_path(root.string(), "t");
  ASSERT_TRUE(add_worktree(root.string(), tree, "vorn/t", base));
  ASSERT_TRUE(merge(tree, "one", "in one"));
  // The tree stood at the base, where git could have moved it forward to "one" without a commit.
  // Finding "in one" on top shows that merge makes a merge commit even then.
  EXPECT_EQ(sh(tree, "git log -1 --format=%s"), "in one");
  auto conflicted = merge(tree, "two", "in two");
  ASSERT_FALSE(conflicted);
  EXPECT_EQ(conflicted.error().files, std::vector<std::string>{"README.md"});
  // A linked worktree keeps its merge state below the main repository's .git/worktrees. MERGE_HEAD
  // left there would mean the merge is still open and would stop the next one.
  EXPECT_FALSE(fs::exists(root / ".git/worktrees/t/MERGE_HEAD"));
  // A merge that can't begin has no conflicting files, so an empty list with a reason is what sets
  // it apart from a conflict.
  auto unknown = merge(tree, "no-such-branch", "in");
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(unknown.error().files.empty());
  EXPECT_NE(unknown.error().reason.find("no-such-branch"), std::string::npos) << unknown.error().reason;
}

TEST_F(ConductorGit, ChangedListsAddsDeletesAndEditsWithoutRenames) {
  auto root = repo();
  write(root / "b.txt", "b\n");
  sh(root, "git add b.txt && git commit -qm b");
  const std::string from = sh(root, "git rev-parse HEAD");
  sh(root, "git mv b.txt c.txt && echo more >> README.md && git commit -qam moved");
  // The move is reported as a delete and an add because renames aren't paired up. The order is
  // git's own, by bytes, which puts the capital R before b.
  EXPECT_EQ(changed(root.string(), from, "HEAD"),
            (std::vector<Change>{{"README.md", "edited"}, {"b.txt", "deleted"}, {"c.txt", "added"}}));
  EXPECT_TRUE(changed(root.string(), from, from).empty());
  EXPECT_TRUE(changed(root.string(), from, "no-such").empty());
  // Each record is a status and a path, both ended by a NUL. The length is given because a string
  // built from the bare literal would stop at the first NUL. The closing T has no path after it
  // and is dropped.
  EXPECT_EQ(read_changes(std::string("M\0a\0D\0b\0T\0", 10)), (std::vector<Change>{{"a", "edited"}, {"b", "deleted"}}));
  EXPECT_EQ(file_at(root.string(), from, "b.txt"), "b\n");
  // A file missing at that commit is nullopt, which keeps it apart from an empty file.
  EXPECT_EQ(file_at(root.string(), "HEAD", "b.txt"), std::nullopt);
}

TEST_F(ConductorGit, RootsNamesAndPlacesInsideARoot) {
  auto root = repo();
  fs::create_directories(root / "src/deep");
  EXPECT_EQ(root_of((root / "src/deep").string()), root.string());
  auto plain = home() / "plain";
  fs::create_directories(plain);
  EXPECT_EQ(root_of(plain.string()), std::nullopt);
  EXPECT_EQ(inside_root((root / "src/deep").string(), root.string()), "src/deep");
  EXPECT_EQ(inside_root(root.string(), root.string()), "");
  // Both the root itself and a folder outside it give the empty string, so the result alone
  // doesn't tell them apart.
  EXPECT_EQ(inside_root(plain.string(), root.string()), "");
  EXPECT_EQ(name_of("/a/b/app"), "app");
  EXPECT_EQ(name_of("/a/b/app/"), "app");
  // A path that ends in .. has no name of its own, so it comes back whole.
  EXPECT_EQ(name_of("/a/.."), "/a/..");
  EXPECT_EQ(name_of("/"), "/");
  EXPECT_TRUE(dirty(root.string()) == false);
  write(root / "x", "x");
  EXPECT_TRUE(dirty(root.string()));
}

}  // namespace
}  // namespace conductor::git

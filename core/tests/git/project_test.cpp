/*
 * Drives commit::Project and commit::classify against repositories shaped with real git commands.
 * Project::of finds the repository around a folder and notes its root, git folder and branch;
 * further calls ask about busy states, identity and branches, and classify sorts a task's files by
 * their git status. Busy states and branches are looked up again on each call: tests keep one
 * Project, change the repository and expect the next answer to differ. Refusals are mostly
 * compared with their full message, so new wording has to be put here too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "git/project.h"
#include "git_fixture.h"

namespace {

using commit::Project;
using git_test::GitTest;
namespace fs = std::filesystem;

class ProjectTest : public GitTest {};

std::vector<task::Change> edited(std::initializer_list<const char*> paths) {
  std::vector<task::Change> out;
  for (const char* path : paths) out.push_back({path, "edited"});
  return out;
}

TEST_F(ProjectTest, ReadsTheProjectOfAFolderBelowItsRoot) {
  auto root = repo();
  fs::create_directories(root / "app/web");
  auto project = Project::of((root / "app/web").string(), env());
  ASSERT_TRUE(project);
  EXPECT_EQ(project->root, root.string());
  EXPECT_EQ(project->name, "app");
  EXPECT_EQ(project->git_dir, (root / ".git").string());
  EXPECT_EQ(project->branch, "main");
  EXPECT_EQ(project->inside((root / "app/web").string()), "app/web");
  // The root itself and a folder outside the repository both give an empty string, so an empty
  // answer alone doesn't tell them apart.
  EXPECT_EQ(project->inside(root.string()), "");
  EXPECT_EQ(project->inside(home().string()), "");
  // A link to the folder resolves the same way.
  fs::create_directory_symlink(root / "app", home() / "link");
  EXPECT_EQ(project->inside((home() / "link/web").string()), "app/web");

  // home() holds the repository but isn't in one. The search goes up from a folder, never down
  // into it.
  EXPECT_FALSE(Project::of(home().string(), env()));
  EXPECT_FALSE(commit::looks_like_repo(home().string()));
  EXPECT_TRUE(commit::looks_like_repo((root / "app/web").string()));
}

TEST_F(ProjectTest, DetachedHeadHasNoBranch) {
  auto root = repo();
  sh(root, "git checkout -q --detach");
  auto project = Project::of(root.string(), env());
  ASSERT_TRUE(project);
  EXPECT_EQ(project->branch, std::nullopt);
}

TEST_F(ProjectTest, ABranchWithoutCommitsYetIsTheBranch) {
  auto root = home() / "fresh";
  fs::create_directories(root / "src");
  // HEAD names start here, but that branch has no commit yet, so anything that first resolves HEAD
  // to a commit would fail.
  sh(root, "git init -q -b start");
  auto project = Project::of((root / "src").string(), env());
  ASSERT_TRUE(project);
  EXPECT_EQ(project->root, root.string());
  EXPECT_EQ(project->git_dir, (root / ".git").string());
  EXPECT_EQ(project->branch, "start");
}

TEST_F(ProjectTest, BusyStatesInOrder) {
  struct Case {
    std::vector<const char*> files;  // made in the git folder
    const char* code;
  };
  // The seventh row fixes which state wins when two markers are there: a cherry-pick before a
  // revert. The last, with no markers, also shows that the rows before it cleaned up after
  // themselves.
  const Case cases[] = {
      {{"MERGE_HEAD"}, "merging"},
      {{"rebase-apply"}, "rebasing"},
      {{"rebase-merge"}, "rebasing"},
      {{"CHERRY_PICK_HEAD"}, "cherry_picking"},
      {{"REVERT_HEAD"}, "reverting"},
      {{"index.lock"}, "locked"},
      {{"REVERT_HEAD", "CHERRY_PICK_HEAD"}, "cherry_picking"},
      {{}, ""},
  };
  auto root = repo();
  for (const auto& c : cases) {
    for (const char* file : c.files) write(root / ".git" / file, "x");
    auto busy = Project::of(root.string(), env())->busy();
    EXPECT_EQ(busy ? busy->code : "", c.code);
    for (const char* file : c.files) fs::remove_all(root / ".git" / file);
  }
  write(root / ".git/rebase-apply/patch", "x");
  EXPECT_EQ(Project::of(root.string(), env())->busy(),
            (commit::Refusal{"rebasing",
                             "app is in the middle of a rebase. Finish or abort it in your terminal, then "
                             "try again."}));
  fs::remove_all(root / ".git/rebase-apply");
  write(root / ".git/index.lock", "");
  EXPECT_EQ(Project::of(root.string(), env())->busy()->message,
            "Another git command is working in app. Wait for it to finish, then try again.");
}

TEST_F(ProjectTest, AMergeWithConflictsIsAMergeAndConflictsAloneAreConflicts) {
  auto root = repo();
  // Both branches rewrite README.md, so the merge stops on a conflict and exits with an error. The
  // || true keeps that expected failure from failing the whole command.
  sh(root,
     "git checkout -q -b side && echo side > README.md && git commit -qam side && git checkout -q main && "
     "echo main > README.md && git commit -qam main && (git merge -q side || true)");
  auto project = Project::of(root.string(), env());
  EXPECT_EQ(project->busy()->code, "merging");
  // With the marker gone the index still holds the unmerged entries, a state that git stash pop
  // can leave as well. While MERGE_HEAD was there, merging won over conflicts.
  fs::remove(root / ".git/MERGE_HEAD");
  EXPECT_EQ(project->busy(), (commit::Refusal{"conflicts",
                                              "app has files with merge conflicts. Resolve them in your terminal, then "
                                              "try again."}));
}

TEST_F(ProjectTest, IdentityNeedsNameAndEmail) {
  auto root = repo();
  EXPECT_TRUE(Project::of(root.string(), env())->has_identity());
  sh(root, "git config --global --unset user.email");
  EXPECT_FALSE(Project::of(root.string(), env())->has_identity());
  sh(root, "git config user.email '  '");
  EXPECT_FALSE(Project::of(root.string(), env())->has_identity());
  sh(root, "git config user.email me@example.invalid");
  EXPECT_TRUE(Project::of(root.string(), env())->has_identity());
  // The last value of a setting counts, as git takes it.
  sh(root, "git config --add user.name ' '");
  // The blank name sits in the repository's own config, which git reads after the global one, so
  // it hides the good name there.
  EXPECT_FALSE(Project::of(root.string(), env())->has_identity());
  sh(root, "git config --add user.name Second");
  EXPECT_TRUE(Project::of(root.string(), env())->has_identity());
}

TEST_F(ProjectTest, BranchesAndFreeNames) {
  auto root = repo();
  auto project = *Project::of(root.string(), env());
  EXPECT_EQ(project.free_branch("vorn/fix"), "vorn/fix");
  sh(root, "git branch vorn/fix && git branch vorn/fix-2");
  EXPECT_TRUE(project.branch_exists("vorn/fix"));
  EXPECT_FALSE(project.branch_exists("vorn/fix-3"));
  // The numbering starts at 2 and takes the first free one: fix and fix-2 are taken, so fix-3.
  EXPECT_EQ(project.free_branch("vorn/fix"), "vorn/fix-3");
}

TEST_F(ProjectTest, DefaultBranchOfARemote) {
  auto root = github_repo();
  auto project = *Project::of(root.string(), env());
  EXPECT_EQ(project.default_branch("origin"), "main");
  // HEAD names another branch.
  sh(root, "git push -q origin main:trunk && git remote set-head origin trunk");
  EXPECT_EQ(project.default_branch("origin"), "trunk");
  // No HEAD and only master.
  sh(root, "git push -q origin main:master && git -C " + bare().string() +
               " symbolic-ref HEAD refs/heads/master && git push -q origin :trunk :main && "
               "git remote set-head origin -d && git fetch -q --prune");
  // The bare repository's HEAD was moved to master first, since git by default won't delete the
  // branch that a remote's HEAD names. With trunk and main gone, master is what is left to find.
  EXPECT_EQ(project.default_branch("origin"), "master");
  sh(root, "git update-ref -d refs/remotes/origin/master");
  // The remote itself still has master. Only the local tracking ref is gone, so the answer comes
  // from local refs and not from the network.
  EXPECT_EQ(project.default_branch("origin"), std::nullopt);
  EXPECT_EQ(project.default_branch("nowhere"), std::nullopt);
}

TEST_F(ProjectTest, ClassifiesTheTasksFiles) {
  auto root = repo();
  write(root / ".gitignore", "build/\n*.log\n");
  write(root / "app/web/index.ts", "old\n");
  write(root / "kept.txt", "old\n");
  write(root / "notes.txt", "old\n");
  sh(root, "git add -A && git commit -qm base");
  // The task's work, and what the person had changed before it.
  write(root / "app/web/index.ts", "new\n");
  write(root / "app/web/new.ts", "new\n");
  write(root / "build/out.js", "built\n");
  write(root / "debug.log", "log\n");
  write(root / "notes/a.md", "mine\n");
  write(root / "notes.txt", "new\n");
  write(root / "kept.txt", "new\n");
  sh(root, "git commit -qm 'kept by the person' kept.txt");
  auto project = *Project::of(root.string(), env());

  struct Case {
    // Paths in changes and in the result are relative to this folder.
    std::string folder;
    std::vector<task::Change> changes;
    // An entry that ends in a slash covers the whole folder, as git status prints an untracked
    // one: notes/ covers notes/a.md but not notes.txt.
    std::optional<std::vector<std::string>> before;
    std::vector<commit::File> files;
    std::vector<std::string> codes;
    // How many changes git has nothing to report for any more, such as kept.txt, which was
    // committed.
    std::size_t already;
  };
  // In the second row debug.log is both ignored and in the before list, and ignored wins. In the
  // first, an unknown before list leaves the files ready and ticked.
  const Case cases[] = {
      {"app/web",
       {{"index.ts", "edited"}, {"new.ts", "added"}},
       std::nullopt,
       {{"index.ts", "edited", "ready", true}, {"new.ts", "added", "ready", true}},
       {" M", "??"},
       0},
      {"",
       {{"build/out.js", "added"}, {"debug.log", "added"}, {"kept.txt", "edited"}},
       std::vector<std::string>{"debug.log"},
       {{"build/out.js", "added", "ignored", false}, {"debug.log", "added", "ignored", false}},
       {"!!", "!!"},
       1},
      {"",
       {{"notes/a.md", "added"}, {"notes.txt", "edited"}},
       std::vector<std::string>{"notes/"},
       {{"notes/a.md", "added", "yours_too", false}, {"notes.txt", "edited", "ready", true}},
       {"??", " M"},
       0},
      {"",
       {{"notes.txt", "edited"}},
       std::vector<std::string>{"notes.txt"},
       {{"notes.txt", "edited", "yours_too", false}},
       {" M"},
       0},
      {"", {}, std::nullopt, {}, {}, 0},
  };
  for (const auto& c : cases) {
    auto got = commit::classify(project, (root / c.folder).string(), c.changes, c.before);
    ASSERT_TRUE(got) << got.error().message;
    std::vector<commit::File> files;
    std::vector<std::string> codes;
    for (const auto& entry : got->entries) {
      files.push_back(entry.file);
      codes.push_back(entry.code);
    }
    EXPECT_EQ(files, c.files) << c.folder;
    EXPECT_EQ(codes, c.codes) << c.folder;
    EXPECT_EQ(got->already, c.already) << c.folder;
  }
}

TEST_F(ProjectTest, TwoThousandFilesAtMost) {
  auto root = repo();
  sh(root, "mkdir many && cd many && i=0; while [ $i -lt 2001 ]; do i=$((i+1)); : > f$i; done");
  std::vector<task::Change> changes;
  for (int i = 1; i <= 2000; ++i) changes.push_back({"many/f" + std::to_string(i), "added"});
  auto project = *Project::of(root.string(), env());
  auto fine = commit::classify(project, root.string(), changes, std::nullopt);
  ASSERT_TRUE(fine) << fine.error().message;
  EXPECT_EQ(fine->entries.size(), 2000u);
  // Exactly 2000 changes pass. f2001 was on disk all along, and only naming it as a change tips
  // the count.
  changes.push_back({"many/f2001", "added"});
  auto refused = commit::classify(project, root.string(), changes, std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (commit::Refusal{"too_many",
                                              "This task changed more than 2000 files, more than Vorn "
                                              "commits at once. Commit them in your terminal."}));
}

TEST_F(ProjectTest, PathsAreTakenLiterally) {
  auto root = repo();
  // Taken as a pattern, a*.txt would match ab.txt too and give two entries.
  write(root / "a*.txt", "star\n");
  write(root / "ab.txt", "plain\n");
  auto got = commit::classify(*Project::of(root.string(), env()), root.string(), edited({"a*.txt"}), std::nullopt);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->entries.size(), 1u);
  EXPECT_EQ(got->entries[0].file.path, "a*.txt");
}

TEST_F(ProjectTest, PorcelainEntries) {
  using Entries = std::vector<std::pair<std::string, std::string>>;
  // The length is given because the text holds NUL bytes, at which a plain C string would end.
  // "xy" is too short for a code, a space and a path and is skipped, while the last entry counts
  // without a closing NUL.
  EXPECT_EQ(commit::porcelain(std::string(" M a\0?? dir/b c\0xy\0!! d", 23)),
            (Entries{{" M", "a"}, {"??", "dir/b c"}, {"!!", "d"}}));
  EXPECT_EQ(commit::porcelain(""), Entries{});
}

}  // namespace

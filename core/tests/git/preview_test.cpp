/*
 * Runs commit::preview against real git repositories on disk and checks the state, code, note,
 * file list and message it hands back. A test usually builds a repository with worked(), bends it
 * with shell commands into the case it wants, then passes preview the fixture's changes, the list
 * of files that were dirty before the task, and the fixture's environment. Some results are also
 * turned into JSON, which settles what is left out and what is written as null. Repositories
 * change during a test, so the order of commands and previews matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "git/preview.h"
#include "git_fixture.h"

namespace {

using git_test::GitTest;
namespace fs = std::filesystem;
using Before = std::optional<std::vector<std::string>>;

class PreviewTest : public GitTest {
 protected:
  // Preview derives two things from this subject: the commit subject "Fix the login page", with a
  // capital, and the branch name "vorn/fix-the-login-page".
  commit::words::Told told{"fix the login page", "Fixed it.", {}, ""};
  std::vector<task::Change> changes{{"login.ts", "edited"}, {"new.ts", "added"}};
  // An empty list says that nothing was changed before the task. That differs from std::nullopt,
  // which says it isn't known and brings the code before_unknown.
  Before none_before = std::vector<std::string>{};

  // A repository whose task changed login.ts and added new.ts.
  fs::path worked(bool github, const std::string& name = "app") {
    auto root = github ? github_repo(name) : repo(name);
    write(root / "login.ts", "old\n");
    // login.ts is committed first so that the next write shows up as an edit, while new.ts is
    // never added and stays untracked. That is what the kinds in changes claim.
    sh(root, "git add login.ts && git commit -qm login" + std::string(github ? " && git push -q" : ""));
    write(root / "login.ts", "new\n");
    write(root / "new.ts", "new\n");
    return root;
  }
};

TEST_F(PreviewTest, OnTheRemotesDefaultBranchANewBranchIsProposed) {
  auto root = worked(true);
  // The name is taken beforehand, so the proposal has to move on to the one ending in -2.
  sh(root, "git branch vorn/fix-the-login-page");
  auto got = commit::preview(root.string(), changes, none_before, told, env());
  EXPECT_EQ(got.state, "ready");
  EXPECT_EQ(got.project, "app");
  EXPECT_EQ(got.branch, "main");
  EXPECT_TRUE(got.github);
  EXPECT_EQ(got.default_branch, "main");
  EXPECT_EQ(got.new_branch, "vorn/fix-the-login-page-2");
  EXPECT_EQ(got.subject, "Fix the login page");
  EXPECT_EQ(got.body, "Fixed it.\n\n- login.ts (edited)\n- new.ts (added)");
  EXPECT_EQ(got.files,
            (std::vector<commit::File>{{"login.ts", "edited", "ready", true}, {"new.ts", "added", "ready", true}}));
  EXPECT_EQ(got.already, 0u);
  EXPECT_EQ(got.note, std::nullopt);
  EXPECT_EQ(got.code, std::nullopt);
  nlohmann::json json = got;
  EXPECT_EQ(json["on_new_branch"], true);
  EXPECT_EQ(json["new_branch"], "vorn/fix-the-login-page-2");
  EXPECT_FALSE(json.contains("note"));
}

TEST_F(PreviewTest, OnAFeatureBranchOrWithoutGitHubNoNewBranch) {
  auto root = worked(true);
  sh(root, "git checkout -q -b feature");
  auto feature = commit::preview(root.string(), changes, none_before, told, env());
  EXPECT_EQ(feature.branch, "feature");
  EXPECT_EQ(feature.new_branch, std::nullopt);
  EXPECT_TRUE(feature.github);

  auto plain = worked(false, "plain");
  auto local = commit::preview(plain.string(), changes, none_before, told, env());
  EXPECT_FALSE(local.github);
  EXPECT_EQ(local.default_branch, std::nullopt);
  EXPECT_EQ(local.new_branch, std::nullopt);
  nlohmann::json json = local;
  EXPECT_FALSE(json.contains("default_branch"));
  EXPECT_EQ(json["on_new_branch"], false);
}

TEST_F(PreviewTest, NotesAndCodes) {
  struct Case {
    const char* name;
    std::string setup;  // shell in the root
    std::optional<std::vector<task::Change>> changes;
    Before before;
    const char* state;
    std::optional<std::string> code;
  };
  const std::vector<task::Change> task = changes;
  // The last two rows stay ready although they carry a code: a detached HEAD or an unknown before
  // list is worth a note but doesn't stop the commit.
  const Case cases[] = {
      {"ready", "", task, std::vector<std::string>{}, "ready", std::nullopt},
      {"unknown", "", std::nullopt, std::vector<std::string>{}, "refused", "unknown"},
      {"rebasing", "mkdir .git/rebase-apply", task, std::vector<std::string>{}, "refused", "rebasing"},
      {"nothing", "git add -A && git commit -qm all", task, std::vector<std::string>{}, "nothing", "nothing"},
      {"no_identity", "git config --global --unset user.email", task, std::vector<std::string>{}, "refused",
       "no_identity"},
      {"detached", "git checkout -q --detach", task, std::vector<std::string>{}, "ready", "detached"},
      {"before_unknown", "", task, std::nullopt, "ready", "before_unknown"},
  };
  for (const auto& c : cases) {
    auto root = worked(false);
    if (!c.setup.empty()) sh(root, c.setup);
    auto got = commit::preview(root.string(), c.changes, c.before, told, env());
    EXPECT_EQ(got.state, c.state) << c.name;
    EXPECT_EQ(got.code, c.code) << c.name;
    // A note and a code come together or not at all.
    EXPECT_EQ(got.note.has_value(), c.code.has_value()) << c.name;
    fs::remove_all(root);
    // The no_identity case unsets the email globally, and removing the repository doesn't bring it
    // back. The cases after it need an identity to come out ready.
    sh(home(), "git config --global user.email t@example.invalid");
  }
}

TEST_F(PreviewTest, RefusedPreviewsSayWhy) {
  auto outside = home() / "loose";
  fs::create_directories(outside);
  auto got = commit::preview(outside.string(), changes, none_before, told, env());
  EXPECT_EQ(got.state, "refused");
  EXPECT_EQ(got.project, "loose");
  EXPECT_EQ(got.note, "loose isn't in a git project, so there's nothing to commit.");
  EXPECT_EQ(got.code, "not_git");

  auto root = worked(true);
  write(root / ".git/rebase-apply/x", "");
  auto busy = commit::preview(root.string(), changes, none_before, told, env());
  EXPECT_EQ(busy.note, "app is in the middle of a rebase. Finish or abort it in your terminal, then try again.");
  // A rebase under way ends the preview early, so even the branch and the GitHub remote that
  // worked(true) set up aren't reported.
  EXPECT_EQ(busy.subject, "");
  EXPECT_TRUE(busy.files.empty());
  EXPECT_EQ(busy.branch, std::nullopt);
  EXPECT_FALSE(busy.github);
  nlohmann::json json = busy;
  // branch is written as null when it isn't known, while default_branch is left out.
  EXPECT_EQ(json["branch"], nullptr);
  EXPECT_FALSE(json.contains("default_branch"));
}

TEST_F(PreviewTest, DetachedWithAKnownBeforeListProposesABranch) {
  auto root = worked(true);
  sh(root, "git checkout -q --detach");
  auto got = commit::preview(root.string(), changes, none_before, told, env());
  EXPECT_EQ(got.state, "ready");
  EXPECT_EQ(got.code, "detached");
  EXPECT_EQ(got.note, "app isn't on a branch right now (a detached HEAD), so Vorn commits on a new branch.");
  // There is no branch to commit on, so one is proposed. Nothing holds the plain name in this
  // repository, so it gets no number.
  EXPECT_EQ(got.new_branch, "vorn/fix-the-login-page");
  EXPECT_EQ(got.branch, std::nullopt);
}

TEST_F(PreviewTest, CommittedMeanwhileOrOnlyIgnored) {
  auto root = worked(false);
  sh(root, "git add -A && git commit -qm all");
  auto all = commit::preview(root.string(), changes, none_before, told, env());
  EXPECT_EQ(all.state, "nothing");
  EXPECT_EQ(all.note, "Nothing left to commit: this task's changes are committed already, or were undone.");
  EXPECT_TRUE(all.files.empty());
  EXPECT_EQ(all.already, 2u);

  write(root / ".gitignore", "out/\n");
  sh(root, "git add .gitignore && git commit -qm ignore");
  write(root / "out/bundle.js", "x\n");
  auto ignored =
      commit::preview(root.string(), std::vector<task::Change>{{"out/bundle.js", "added"}}, none_before, told, env());
  // An ignored file is still listed, but it doesn't count as something to commit, so the state is
  // nothing even though files isn't empty.
  EXPECT_EQ(ignored.state, "nothing");
  EXPECT_EQ(ignored.files, (std::vector<commit::File>{{"out/bundle.js", "added", "ignored", false}}));
  EXPECT_EQ(ignored.body, "Fixed it.");
}

TEST_F(PreviewTest, FilesChangedBeforeAreNotTickedButNamed) {
  auto root = worked(false);
  auto got = commit::preview(root.string(), changes, std::vector<std::string>{"login.ts"}, told, env());
  EXPECT_EQ(got.state, "ready");
  // login.ts was already changed when the task began and may hold the person's own edits, so it
  // starts out unticked.
  EXPECT_EQ(got.files[0], (commit::File{"login.ts", "edited", "yours_too", false}));
  // An unticked file keeps its line in the body, unlike an ignored one.
  EXPECT_EQ(got.body, "Fixed it.\n\n- login.ts (edited)\n- new.ts (added)");
  // Without an identity the rest is still filled in.
  sh(root, "git config --global --unset user.email");
  auto no_identity = commit::preview(root.string(), changes, none_before, told, env());
  EXPECT_EQ(no_identity.state, "refused");
  EXPECT_EQ(no_identity.note, commit::no_identity());
  EXPECT_EQ(no_identity.files.size(), 2u);
  EXPECT_EQ(no_identity.subject, "Fix the login page");
  EXPECT_FALSE(no_identity.body.empty());
}

}  // namespace

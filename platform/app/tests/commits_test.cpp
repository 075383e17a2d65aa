// A finished task's commit shaped and made, and its pull request, over a
// scripted service.
#include "task_world.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

// Walks one finished task from its commit preview to an opened pull request, checking both the
// words heard back and the calls the service received. The order matters: a preview supplies the
// numbered files, subject, title and body that later commands edit or send, so commit and pr are
// typed plainly before their go forms. Replacing a scripted answer between commands sets what the
// next one meets, while an answer left in place serves repeated calls.
class VornAppCommits : public TaskCommands {};

TEST_F(VornAppCommits, ACommitTakesTheFilesTickedAndAPullRequestGoesWithThePreviewsTitle) {
  // b.txt starts unticked, so its place in the commit's paths further down can only come from the
  // typed tick.
  service.answer(
      "task.commit_preview",
      {{"state", "ready"},
       {"project", "p"},
       {"branch", "main"},
       {"github", true},
       {"on_new_branch", false},
       {"subject", "Fix a"},
       {"body", "Fixes a.\nKeeps b."},
       {"already", 0},
       {"files", Json::array({{{"path", "a.txt"}, {"how", "edited"}, {"state", "task"}, {"ticked", true}},
                              {{"path", "b.txt"}, {"how", "added"}, {"state", "task"}, {"ticked", false}}})}});
  service.answer("task.commit", {{"commit", "abcdef1"}, {"short", "abcdef1"}, {"branch", "main"}, {"github", true}});
  type("commit 1");
  EXPECT_NE(heard().find("  Fix a\n  Fixes a.\n  Keeps b.\n  1. [x] edited a.txt\n  2. [ ] added b.txt\n"),
            std::string::npos);
  // The first number picks the task and the second the file as the preview numbers it: file 2
  // turns from [ ] to [x].
  type("tick 1 2");
  EXPECT_NE(heard().find("  1. [x] edited a.txt\n  2. [x] added b.txt\n"), std::string::npos);
  type("tick 1 3");
  EXPECT_EQ(heard(), "No file 3: the files are 1 to 2.\n");
  type("subject 1 Fix a and b");
  // Reading drops the reply to the new subject; otherwise it would run into the exact comparison
  // after the commit.
  heard();
  type("commit 1 go");
  EXPECT_EQ(heard(), "Committed abcdef1 to main.\n");
  auto commits = service.calls("task.commit");
  ASSERT_EQ(commits.size(), 1u);
  EXPECT_EQ(commits[0]["paths"], Json::array({"a.txt", "b.txt"}));
  EXPECT_EQ(commits[0]["subject"], "Fix a and b");
  // The commit used up the preview, so ticking is refused until commit lists the files again.
  type("tick 1 1");
  EXPECT_EQ(heard(), "commit t1 first: it lists the files to tick.\n");

  service.answer("task.pr_preview",
                 {{"state", "ready"},
                  {"project", "p"},
                  {"branch", "fix"},
                  {"base", "main"},
                  {"repo", "me/p"},
                  {"remote", "origin"},
                  {"gh", "ready"},
                  {"commits", Json::array({{{"short", "abc"}, {"subject", "Fix a"}, {"author", "me"}}})},
                  {"more", 0},
                  {"files", 2},
                  {"title", "Fix a"},
                  {"body", "Body"}});
  service.answer("task.pr", {{"url", "http://127.0.0.1/pr/7"}, {"number", 7}, {"browser", false}});
  type("pr 1");
  EXPECT_NE(
      heard().find("1 commit · 2 files\n  abc Fix a\nPushes fix to origin, then opens a pull request into main on "
                   "me/p.\n"),
      std::string::npos);
  type("pr 1 go");
  EXPECT_EQ(heard(), "Pull request #7 opened. http://127.0.0.1/pr/7\n");
  // The title is the preview's "Fix a", not the "Fix a and b" typed for the commit. With gh ready,
  // a go that names no way is sent as gh.
  EXPECT_EQ(last(service.calls("task.pr")),
            (Json{{"task_id", "t1"}, {"title", "Fix a"}, {"body", "Body"}, {"way", "gh"}}));

  // Without gh only the browser finishes it: the preview offers that way, and counts one file as one.
  service.answer("task.pr_preview",
                 {{"state", "ready"},
                  {"project", "p"},
                  {"branch", "fix"},
                  {"repo", "me/p"},
                  {"remote", "origin"},
                  {"gh", "missing"},
                  {"commits", Json::array({{{"short", "abc"}, {"subject", "Fix a"}, {"author", "me"}}})},
                  {"more", 0},
                  {"files", 1},
                  {"title", "Fix a"},
                  {"body", ""}});
  type("pr 1");
  const auto preview = heard();
  EXPECT_NE(preview.find("1 commit · 1 file\n"), std::string::npos) << preview;
  EXPECT_NE(preview.find("pr t1 go browser: Push and open GitHub (pr t1 go needs gh ready here)\n"), std::string::npos)
      << preview;

  // The push is done whatever the browser does; GitHub is said open only when the opener exited 0.
  const std::string compare = "https://github.com/me/p/compare/fix";
  service.answer("task.pr", {{"url", compare}, {"browser", true}});
  OpenerOnThePath opener;
  opener.ends("exit 3");
  type("pr 1 go browser");
  ASSERT_TRUE(saidSomething());
  EXPECT_EQ(heard(), "Pushed. Couldn't open " + compare + ": xdg-open exited 3.\n");
  // Only the opener's exit status changes here. The same scripted task.pr answer serves again, so
  // the different line comes from the opener alone.
  opener.ends("exit 0");
  type("pr 1 go browser");
  ASSERT_TRUE(saidSomething());
  EXPECT_EQ(heard(), "Pushed. GitHub is open to finish the pull request. " + compare + "\n");
}

}  // namespace
}  // namespace VornKitTest

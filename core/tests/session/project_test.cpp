// A folder's project and branch, in small trees made for each case.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/panex_fake.h"
#include "session/project.h"

namespace {

namespace fs = std::filesystem;
using panex_test::write_file;

// The search goes from the folder upwards to the first one holding .git, whether that is a folder
// or a file. An empty .git folder is enough. With none found, the folder itself is the project, as
// for loose/bits.
TEST(SessionProject, TheNearestFolderWithGit) {
  panex_test::TempHome home;
  const fs::path top = home.dir() / "code";
  fs::create_directories(top / "app" / ".git");
  fs::create_directories(top / "app" / "src" / "deep");
  write_file(top / "tree" / ".git", "gitdir: ../app/.git/worktrees/tree\n");
  fs::create_directories(top / "loose" / "bits");

  struct Case {
    fs::path folder;
    std::string name;
    fs::path root;
  } cases[] = {
      {top / "app" / "src" / "deep", "app", top / "app"},
      {top / "app", "app", top / "app"},
      {top / "tree", "tree", top / "tree"},  // a worktree's .git is a file
      {top / "loose" / "bits", "bits", top / "loose" / "bits"},
  };
  for (const auto& c : cases) {
    auto project = session::project_of(c.folder);
    EXPECT_EQ(project.name, c.name) << c.folder;
    EXPECT_EQ(project.root, c.root.string()) << c.folder;
  }
}

// The branch is all that follows refs/heads/, so feature/x keeps its slash. A detached head gives
// the first seven of its 40 digits, while five digits are no commit id and give nothing.
TEST(SessionProject, TheBranchFromHead) {
  panex_test::TempHome home;
  const fs::path top = home.dir();
  write_file(top / "main" / ".git" / "HEAD", "ref: refs/heads/feature/x\n");
  write_file(top / "detached" / ".git" / "HEAD", "0123456789abcdef0123456789abcdef01234567\n");
  write_file(top / "short" / ".git" / "HEAD", "01234\n");
  write_file(top / "main" / ".git" / "worktrees" / "tree" / "HEAD", "ref: refs/heads/tree-work\n");
  // The path is relative to the folder holding this file, so it leads to main's worktrees/tree,
  // whose HEAD differs from main's own.
  write_file(top / "tree" / ".git", "gitdir: ../main/.git/worktrees/tree\n");
  write_file(top / "broken" / ".git", "not a link\n");
  fs::create_directories(top / "none");
  // What an agent may leave in its folder: none of these may block or
  // flood the read.
  fs::create_directories(top / "fifo" / ".git");
  // Opening a pipe that nobody writes to would normally block, so a plain open would hang the test
  // here.
  ASSERT_EQ(::mkfifo((top / "fifo" / ".git" / "HEAD").c_str(), 0600), 0);
  fs::create_directories(top / "zero" / ".git");
  // This file never ends, so reading up to its end or to a line break would not finish.
  fs::create_symlink("/dev/zero", top / "zero" / ".git" / "HEAD");
  // The form is right but the name is 1'048'576 characters long; only its size rules it out.
  write_file(top / "huge" / ".git" / "HEAD", "ref: refs/heads/" + std::string(1 << 20, 'x') + "\n");
  write_file(top / "old" / ".git" / "real-head", "ref: refs/heads/linked\n");
  // Links can't simply be refused: this one leads to a regular file and must be followed.
  fs::create_symlink("real-head", top / "old" / ".git" / "HEAD");  // as old git wrote it

  struct Case {
    const char* root;
    std::optional<std::string> branch;
  } cases[] = {{"main", "feature/x"},    {"detached", "0123456"}, {"short", std::nullopt}, {"tree", "tree-work"},
               {"broken", std::nullopt}, {"none", std::nullopt},  {"fifo", std::nullopt},  {"zero", std::nullopt},
               {"huge", std::nullopt},   {"old", "linked"}};
  for (const auto& c : cases) EXPECT_EQ(session::branch_of(top / c.root), c.branch) << c.root;
}

}  // namespace

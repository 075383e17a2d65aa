/*
 * Checks walking, copying and comparing folder trees on a real disk, and the sentences given when
 * that stops. A walk maps each relative path to its kind, a take copies one tree to another place,
 * and changes compares two trees and lists the paths that differ. Folding shortens such a list by
 * letting a folder stand for what is in it. Tests set modes and times by hand, as files are
 * compared by more than their names.
 */
#include "snapshot/tree/tree.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "snapshot/tree/tree.h"
#include "support/temp_tree.h"

namespace {
namespace fs = std::filesystem;
namespace tree = snapshot::tree;
using snapshot_test::read;
using snapshot_test::TempDir;
using snapshot_test::write;
using tree::ChangeKind;

// Sets access and modification time alike, to whole seconds. The flag makes a link get the time
// itself instead of its target.
void set_mtime(const fs::path& path, time_t seconds) {
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

TEST(TreeWalk, RecordsKindsSkipsDsStoreAndStopsPastTheLimit) {
  TempDir dir;
  write(dir / "a.txt", "hello");
  write(dir / "sub/b.txt", "b");
  write(dir / "sub/.DS_Store", "x");
  fs::create_symlink("sub", dir / "link");
  mkfifo((dir / "pipe").c_str(), 0600);

  // The five entries are a.txt, sub, sub/b.txt, link and pipe, so a limit of 5 just fits and 4
  // doesn't. .DS_Store isn't counted, and following the link would have added link/b.txt.
  auto map = tree::walk(dir.path(), 5, true);
  ASSERT_TRUE(map);
  ASSERT_EQ(map->size(), 5u);
  EXPECT_EQ(std::get<tree::Kind::File>(map->at("a.txt").is).size, 5u);
  EXPECT_TRUE(map->at("sub").folder());
  EXPECT_EQ(std::get<tree::Kind::Link>(map->at("link").is).target, "sub");
  EXPECT_TRUE(std::holds_alternative<tree::Kind::Other>(map->at("pipe").is));
  EXPECT_FALSE(map->contains("sub/.DS_Store"));

  auto stopped = tree::walk(dir.path(), 4, true);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().is, tree::Stop::Case::TooMany);
}

TEST(TreeWalk, AnUnlistableFolderNamesItself) {
  // An empty limit means the walk doesn't stop on a count.
  auto walked = tree::walk("/nonexistent-snapshot-folder", std::nullopt, false);
  ASSERT_FALSE(walked);
  // The top folder's relative path is empty and is shown as "the folder". The limit passed to
  // words has no part in this sentence.
  EXPECT_EQ(walked.error().words(0), "Vorn couldn't copy it: the folder: No such file or directory.");
}

std::string words(tree::Stop::Case is, const std::string& text, std::uint64_t limit) {
  return tree::Stop{is, text}.words(limit);
}

TEST(TreeStop, Words) {
  // Commas go in every three digits from the right, so 999 gets none.
  EXPECT_EQ(words(tree::Stop::Case::TooMany, "", 50000), "It's too big to undo: more than 50,000 files.");
  EXPECT_EQ(words(tree::Stop::Case::TooMany, "", 1234567), "It's too big to undo: more than 1,234,567 files.");
  EXPECT_EQ(words(tree::Stop::Case::TooMany, "", 999), "It's too big to undo: more than 999 files.");
  EXPECT_EQ(words(tree::Stop::Case::OnlyInCloud, "sub/name", 1),
            "Some of its files are only in iCloud (\"sub/name\"), so Vorn can't copy them to undo.");
  EXPECT_EQ(words(tree::Stop::Case::NoClones, "", 1),
            "Its disk can't make instant copies (it isn't APFS), so undo is off.");
}

TEST(TreeTake, CopiesContentModesTimesAndLinks) {
  TempDir dir;
  write(dir / "from/run.sh", "#!/bin/sh\n");
  chmod((dir / "from/run.sh").c_str(), 0751);
  set_mtime(dir / "from/run.sh", 1'000'000);
  write(dir / "from/locked/inner.txt", "inner");
  // The source folder denies its owner writing, yet the copy has to hold inner.txt, which is why
  // the copied mode differs further down.
  chmod((dir / "from/locked").c_str(), 0500);
  // The target doesn't exist: a link is copied by its text and never needs to lead anywhere.
  fs::create_symlink("/elsewhere/target", dir / "from/out");

  // The parent "to" isn't there yet, so take has to make it. An empty result means success.
  ASSERT_EQ(tree::take(dir / "from", dir / "to/files", 100), std::nullopt);
  EXPECT_EQ(read(dir / "to/files/run.sh"), "#!/bin/sh\n");
  struct stat st {};
  ASSERT_EQ(lstat((dir / "to/files/run.sh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0751u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1'000'000);
  EXPECT_EQ(fs::read_symlink(dir / "to/files/out"), "/elsewhere/target");
  ASSERT_EQ(lstat((dir / "to/files/locked").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);  // the walked 0500 plus owner read, write and search
  EXPECT_EQ(read(dir / "to/files/locked/inner.txt"), "inner");
  // Gives back owner write, without which inner.txt can't be removed from the folder.
  chmod((dir / "from/locked").c_str(), 0700);

  auto same = tree::changes(dir / "from", dir / "to/files");
  ASSERT_TRUE(same);
  EXPECT_TRUE(same->empty());  // folder modes aren't compared
}

TEST(TreeCompare, WhatCountsAsEdited) {
  TempDir dir;
  for (const char* side : {"before", "after"}) {
    fs::path root = dir / side;
    write(root / "same-bytes-new-time.txt", "abc");
    write(root / "mode.txt", "abc");
    // Both texts are three bytes, so size can't tell them apart. Their times are set to 5 and 6
    // below so that they differ however fast the loop runs.
    write(root / "content.txt", std::string(side) == "before" ? "abc" : "abd");
    write(root / "gone.txt", "x");
    fs::create_symlink(std::string(side) == "before" ? "a" : "b", root / "retargeted");
    set_mtime(root / "mode.txt", 5);
    set_mtime(root / "content.txt", std::string(side) == "before" ? 5 : 6);
  }
  // Only the time differs here, and the file must be missing from the list: equal bytes outweigh a
  // new time.
  set_mtime(dir / "after/same-bytes-new-time.txt", 99);
  chmod((dir / "after/mode.txt").c_str(), 0755);
  fs::remove(dir / "after/gone.txt");
  fs::create_directories(dir / "after/a-b");
  write(dir / "after/a/b", "new");

  auto list = tree::changes(dir / "before", dir / "after");
  ASSERT_TRUE(list);
  // The order is by plain bytes: "-" sorts before "/", which puts a-b between a and a/b.
  std::vector<tree::Change> expected = {{"a", ChangeKind::added},          {"a-b", ChangeKind::added},
                                        {"a/b", ChangeKind::added},        {"content.txt", ChangeKind::edited},
                                        {"gone.txt", ChangeKind::deleted}, {"mode.txt", ChangeKind::edited},
                                        {"retargeted", ChangeKind::edited}};
  EXPECT_EQ(*list, expected);
}

TEST(TreeCompare, ALinkReplacedByAFileIsEdited) {
  TempDir dir;
  fs::create_directories(dir / "before");
  fs::create_symlink("x", dir / "before/name");
  // The file's content equals the link's target text, so only the change of kind can show. It
  // gives one edit, not a deletion and an addition.
  write(dir / "after/name", "x");
  auto list = tree::changes(dir / "before", dir / "after");
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, (std::vector<tree::Change>{{"name", ChangeKind::edited}}));
}

TEST(TreeFolded, FoldsFoldersAndGit) {
  std::vector<tree::Change> changes = {
      {".git", ChangeKind::added},        {".git/HEAD", ChangeKind::added}, {".git/objects", ChangeKind::added},
      {".gitignore", ChangeKind::edited}, {"old", ChangeKind::deleted},     {"old/a", ChangeKind::deleted},
      {"old/b", ChangeKind::deleted},     {"old/c", ChangeKind::deleted},   {"src", ChangeKind::edited},
      {"src/a.rs", ChangeKind::edited},   {"new", ChangeKind::added},       {"new-file", ChangeKind::added},
      {"new/x", ChangeKind::added},       {"old-x/y", ChangeKind::deleted},
  };
  // Everything in .git becomes one edited entry, while .gitignore stays apart. An added or deleted
  // folder swallows what is below it, even with new-file sorted between new and new/x. An edited
  // folder keeps its children, and old-x/y stays because old is not its parent.
  std::vector<tree::Change> expected = {
      {".git", ChangeKind::edited},    {".gitignore", ChangeKind::edited}, {"old", ChangeKind::deleted},
      {"src", ChangeKind::edited},     {"src/a.rs", ChangeKind::edited},   {"new", ChangeKind::added},
      {"new-file", ChangeKind::added}, {"old-x/y", ChangeKind::deleted},
  };
  EXPECT_EQ(tree::folded(changes), expected);
}

TEST(TreeShown, ShowsPaths) {
  EXPECT_EQ(tree::shown(""), "the folder");
  EXPECT_EQ(tree::shown("a/b"), "a/b");
  // A lone 0xFF byte isn't valid UTF-8, so it is shown as the replacement character U+FFFD.
  EXPECT_EQ(tree::shown(fs::path("a") / std::string("b\xff")), "a/b\xEF\xBF\xBD");
}

TEST(TreeSameDisk, StepsUpToAnExistingParent) {
  TempDir dir;
  // The second path may be missing, and its nearest existing parent stands in for it; a missing
  // first path gives false.
  EXPECT_TRUE(tree::same_disk(dir.path(), dir / "not/yet/made"));
  EXPECT_FALSE(tree::same_disk(dir / "missing", dir.path()));
}

}  // namespace

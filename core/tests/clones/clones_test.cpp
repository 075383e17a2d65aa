/*
 * Copies files with clones::file and checks that content, mode and modification time come along,
 * that a taken name is refused, and that a symbolic link is copied as a link. private_size is
 * checked beside it and gives 0 for a missing path and for a link.
 */
#include "clones/clones.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_tree.h"

namespace {
namespace fs = std::filesystem;
using snapshot_test::read;
using snapshot_test::TempDir;
using snapshot_test::write;

TEST(Clones, KeepContentModeAndTimes) {
  TempDir dir;
  write(dir / "a", std::string(70'000, 'x'));
  chmod((dir / "a").c_str(), 0640);
  // The first pair is the access time, the second the modification time, which the copy must keep
  // to the nanosecond.
  struct timespec times[2] = {{1'000, 5}, {2'000, 7}};
  utimensat(AT_FDCWD, (dir / "a").c_str(), times, 0);
  EXPECT_GE(clones::private_size(dir / "a"), 70'000u);  // nothing shares it yet

  ASSERT_TRUE(clones::file(dir / "a", dir / "b"));
  EXPECT_EQ(read(dir / "b"), std::string(70'000, 'x'));
  struct stat st {};
  ASSERT_EQ(stat((dir / "b").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_mtim.tv_sec, 2'000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 7);

  auto again = clones::file(dir / "a", dir / "b");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().value(), EEXIST);
  // Cut at its null byte, the name would be "b", which exists and would give EEXIST; EINVAL shows
  // the whole name was refused.
  EXPECT_EQ(clones::file(dir / "a", fs::path(std::string("b\0c", 3))).error().value(), EINVAL);
  EXPECT_EQ(clones::private_size(dir / "missing"), 0u);
}

TEST(Clones, ALinkStaysALink) {
  TempDir dir;
  fs::create_symlink("/nowhere/at/all", dir / "link");
  ASSERT_TRUE(clones::file(dir / "link", dir / "copy"));
  EXPECT_EQ(fs::read_symlink(dir / "copy"), "/nowhere/at/all");
  EXPECT_EQ(clones::private_size(dir / "link"), 0u);
}

}  // namespace

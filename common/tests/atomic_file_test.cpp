#include "common/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class AtomicFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/atomic-file-test-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string contents(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static mode_t mode_of(const fs::path& p) {
    struct stat st {};
    stat(p.c_str(), &st);
    return st.st_mode & 07777;
  }

  fs::path dir_;
};

TEST_F(AtomicFile, WritesAndReplacesWithExactMode) {
  auto path = dir_ / "settings.json";
  ASSERT_TRUE(atomic_file::write(path, "one"));
  EXPECT_EQ(contents(path), "one");
  EXPECT_EQ(mode_of(path), 0600u);

  mode_t old = umask(077);
  auto done = atomic_file::write(path, "two", 0644);
  umask(old);
  ASSERT_TRUE(done);
  EXPECT_EQ(contents(path), "two");
  EXPECT_EQ(mode_of(path), 0644u);
  // Nothing left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(AtomicFile, MissingFolderIsAFailure) {
  auto done = atomic_file::write(dir_ / "nope" / "x", "bytes");
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), std::errc::no_such_file_or_directory);
}

}  // namespace

// A writer that died before its rename left its temporary file; the next
// write clears it, and leaves a live writer's own alone.
TEST_F(AtomicFile, ClearsTheTemporaryFilesOfDeadWriters) {
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  auto stale = dir_ / (".settings.json.tmp-" + std::to_string(dead) + "-0");
  auto live = dir_ / (".settings.json.tmp-" + std::to_string(getppid()) + "-0");
  auto other = dir_ / (".other.json.tmp-" + std::to_string(dead) + "-0");
  for (const auto& p : {stale, live, other}) std::ofstream(p) << "{";

  ASSERT_TRUE(atomic_file::write(dir_ / "settings.json", "{}"));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(fs::exists(other));
}

// Through a descriptor of the folder, every step stays in the folder that
// was opened: moved away and its name taken by another, the file still
// lands in it, with nothing left beside it.
TEST_F(AtomicFile, WritesThroughTheOpenedFolder) {
  fs::create_directories(dir_ / "opened");
  const int folder = open((dir_ / "opened").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  fs::rename(dir_ / "opened", dir_ / "moved");
  fs::create_directories(dir_ / "opened");

  auto done = atomic_file::write_in(folder, dir_ / "opened" / "state.json", "{}", 0600);
  close(folder);
  ASSERT_TRUE(done);
  EXPECT_EQ(contents(dir_ / "moved" / "state.json"), "{}");
  EXPECT_EQ(mode_of(dir_ / "moved" / "state.json"), 0600u);
  EXPECT_TRUE(fs::is_empty(dir_ / "opened"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "moved"), fs::directory_iterator()), 1);
}

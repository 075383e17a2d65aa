#include "common/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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

/*
 * Runs private_dir::checked on real folders: a missing one has to be made, a private one accepted,
 * and anything else refused with a sentence that is compared whole. Each test gets a temporary
 * root of its own, which the fixture removes afterwards.
 */
#include "common/private_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

class PrivateDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/private-dir-test-XXXXXX";
    root_ = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string at(const std::string& name) const { return (root_ / name).string(); }

  fs::path root_;
};

mode_t mode_of(const std::string& path) {
  struct stat st {};
  // lstat describes a link itself and not what it points to. If it fails, st stays zeroed and the
  // mode reads as 0.
  lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST_F(PrivateDir, AMissingFolderIsMadeForUsAlone) {
  // With the mask cleared, the 0700 seen below must come from the code under test and not from a
  // strict umask. The old mask is put back before the first ASSERT, which could leave the test
  // early.
  const mode_t old = umask(0);
  auto dir = private_dir::checked(at("wendle"));
  umask(old);
  ASSERT_TRUE(dir) << dir.error();
  EXPECT_EQ(*dir, at("wendle"));
  EXPECT_EQ(mode_of(*dir), 0700u);
  // This second call meets the folder already made, which must pass as well.
  EXPECT_TRUE(private_dir::checked(at("wendle")));
}

// Another user could remove or replace a socket in any of these.
TEST_F(PrivateDir, AFolderThatIsNotPrivateIsRefusedSayingWhy) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    std::string wrong;
  };
  // The modes are set with chmod after creation because the umask would trim the mode of a new
  // folder.
  const Case cases[] = {
      {"open", [](const std::string& p) { fs::create_directory(p), chmod(p.c_str(), 0777); },
       "others can reach it (mode 0777)"},
      {"readable", [](const std::string& p) { fs::create_directory(p), chmod(p.c_str(), 0750); },
       "others can reach it (mode 0750)"},
      {"link",
       [this](const std::string& p) {
         fs::create_directory(at("theirs"));
         // The target is private, so being a link is the only thing wrong with the path.
         chmod(at("theirs").c_str(), 0700);
         fs::create_directory_symlink(at("theirs"), p);
       },
       "it is a link"},
      {"file", [](const std::string& p) { std::ofstream(p) << "x"; }, "it is not a folder"},
  };
  for (const auto& c : cases) {
    const std::string path = at(c.name);
    c.make(path);
    auto dir = private_dir::checked(path);
    ASSERT_FALSE(dir) << c.name;
    EXPECT_EQ(dir.error(), "Vorn won't use " + path + " for its sockets: " + c.wrong + ".") << c.name;
    // A refused folder must not have been tightened to 0700 on the way.
    if (std::string(c.name) != "file" && std::string(c.name) != "link") {
      EXPECT_NE(mode_of(path), 0700u) << c.name;
    }
  }
}

}  // namespace

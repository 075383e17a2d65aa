#include "temp_folder.h"
#include "vornkit/core_link/core_locator.h"
#include "main_bundle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

namespace VornKitTest {
namespace {

namespace CoreLocator = VornKit::CoreLocator;
namespace fs = std::filesystem;
using VornShared::Bundle;
using VornSharedTest::TempFolder;

// The main bundle with this profile in its information list, for one test.
class WithProfile {
 public:
  explicit WithProfile(const std::string& profile) : before_(Bundle::main()) {
    folder_.write("Info.json", VornShared::Json{{"VornProfile", profile}}.dump());
    VornSharedTest::MainBundle::use(std::make_shared<Bundle>(folder_.path(), std::vector<std::string>{}));
  }
  ~WithProfile() { VornSharedTest::MainBundle::use(before_); }

 private:
  TempFolder folder_;
  std::shared_ptr<const Bundle> before_;
};

TEST(VornKitLocator, TheExecutableLiesBesideTheBundlesOwn) {
  EXPECT_EQ(CoreLocator::executable(Bundle("/Apps/Vorn.app/Contents/MacOS", {})),
            fs::path("/Apps/Vorn.app/Contents/MacOS/wendle"));
  EXPECT_EQ(CoreLocator::executable(Bundle("", {})), std::nullopt);
}

TEST(VornKitLocator, FoldersAndLogFollowTheProfileAndTheEnvironment) {
  struct Case {
    std::string profile;  // "" for none
    VornShared::Environment environment;
    std::string folder;
    std::string log;
  };
  std::vector<Case> cases = {
      {"", {{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/c"}}, "/c/wendle", "/h/Library/Logs/Vorn/core.log"},
      {"",
       {{"HOME", "/h"}, {"XDG_CONFIG_HOME", ""}},
       "/h/Library/Application Support/Vorn",
       "/h/Library/Logs/Vorn/core.log"},
      {"work", {{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/c"}}, "/c/wendle-work", "/h/Library/Logs/Vorn/core-work.log"},
      {"work", {{"HOME", "/h"}}, "/h/Library/Application Support/Vorn-work", "/h/Library/Logs/Vorn/core-work.log"},
      // A name the service would refuse counts as none on both sides.
      {"Work!", {{"HOME", "/h"}}, "/h/Library/Application Support/Vorn", "/h/Library/Logs/Vorn/core.log"},
  };
  for (const auto& each : cases) {
    std::optional<WithProfile> profile;
    if (!each.profile.empty()) profile.emplace(each.profile);
    EXPECT_EQ(CoreLocator::vornFolder(each.environment), fs::path(each.folder)) << each.profile;
    EXPECT_EQ(CoreLocator::logFile(each.environment), fs::path(each.log)) << each.profile;
  }
}

TEST(VornKitLocator, TheSearchPathKeepsItsEntriesAndAddsTheMissingOnes) {
  EXPECT_EQ(CoreLocator::searchPath("/usr/bin::/opt/homebrew/bin:", "/h"),
            "/usr/bin:/opt/homebrew/bin:/h/.local/bin:/h/.grok/bin:/usr/local/bin:/bin");
  EXPECT_EQ(CoreLocator::searchPath(std::nullopt, "/h"),
            "/h/.local/bin:/h/.grok/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin");
  EXPECT_EQ(CoreLocator::searchPath("/x:/x", "/h"),
            "/x:/x:/h/.local/bin:/h/.grok/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin");
}

class VornKitStaging : public ::testing::Test {
 protected:
  std::string source(const std::string& text) {
    auto path = folder.write("Vorn.app/Contents/MacOS/wendle", text);
    ::chmod(path.c_str(), 0755);
    return path;
  }
  fs::path staged() const { return fs::path(folder.path()) / "config/wendle/bin/wendle"; }

  TempFolder folder;
  VornShared::Environment environment{{"HOME", folder.path()}, {"XDG_CONFIG_HOME", folder.path() + "/config"}};
};

TEST_F(VornKitStaging, OutsideABundleTheSourceRunsInPlace) {
  auto path = folder.write("build/wendle", "program");
  EXPECT_EQ(CoreLocator::staged(path, environment), fs::path(path));
  EXPECT_FALSE(fs::exists(folder.path() + "/config"));
}

TEST_F(VornKitStaging, ABundleCopyIsStagedExecutableAndKeptWhileItMatches) {
  auto path = source("program one");
  folder.write("config/wendle/bin/wendle.partial", "left from a crash");
  EXPECT_EQ(CoreLocator::staged(path, environment), staged());
  EXPECT_EQ(folder.read("config/wendle/bin/wendle"), "program one");
  EXPECT_FALSE(fs::exists(folder.path() + "/config/wendle/bin/wendle.partial"));
  EXPECT_NE(fs::status(staged()).permissions() & fs::perms::owner_exec, fs::perms::none);

  auto written = fs::last_write_time(staged());
  fs::last_write_time(staged(), written - std::chrono::hours(1));
  EXPECT_EQ(CoreLocator::staged(path, environment), staged());
  EXPECT_EQ(fs::last_write_time(staged()), written - std::chrono::hours(1)) << "an equal copy isn't written again";

  // Same size, one byte changed.
  folder.write("config/wendle/bin/wendle", "program One");
  EXPECT_EQ(CoreLocator::staged(path, environment), staged());
  EXPECT_EQ(folder.read("config/wendle/bin/wendle"), "program one");
}

TEST_F(VornKitStaging, WhenNoCopyCanBeMadeTheSourceRuns) {
  auto path = source("program");
  folder.write("config/wendle", "a file where the folder should be");
  EXPECT_EQ(CoreLocator::staged(path, environment), fs::path(path));
  EXPECT_EQ(CoreLocator::staged(folder.path() + "/Gone.app/Contents/MacOS/wendle", environment),
            fs::path(folder.path() + "/Gone.app/Contents/MacOS/wendle"));
}

TEST(VornKitLog, ALogOverTheLimitIsStartedAfreshAndOneAtItIsAppendedTo) {
  TempFolder folder;
  auto log = fs::path(folder.path()) / "Logs/Vorn/core.log";
  auto appendTo = [&](const std::string& text) {
    int fd = CoreLocator::openLog(log);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
  };
  appendTo("first\n");
  appendTo("second\n");
  EXPECT_EQ(folder.read("Logs/Vorn/core.log"), "first\nsecond\n");

  folder.write("Logs/Vorn/core.log", std::string(5'000'000, 'x'));
  appendTo("y");
  EXPECT_EQ(fs::file_size(log), 5'000'001u);
  appendTo("z");
  EXPECT_EQ(folder.read("Logs/Vorn/core.log"), "z");
  EXPECT_EQ(CoreLocator::openLog(std::nullopt), -1);
}

}  // namespace
}  // namespace VornKitTest

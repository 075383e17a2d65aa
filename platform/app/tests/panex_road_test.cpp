// The service's state and the pane server as a person types them: `service`
// asks the supervisor, `panex` looks for a usable pane server, `panex
// install` fetches the pinned release from a loopback stand-in, checks it
// and puts it in Vorn's folder, or says why not and installs nothing.
#include "app_world.h"
#include "loopback_http.h"
#include "vornkit/core_link/core_locator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace VornKitTest {
namespace {

namespace fs = std::filesystem;

// Stands in for the pane server: a script whose whole work is to print the version line that the
// checks read.
const std::string kProgram = "#!/bin/sh\necho 'panex 0.9.5'\n";

// The digest is taken from a file, so the bytes are written to `scratch` first; the unnamed stream
// closes before the file is read. The result is dereferenced unchecked, so `scratch` must be a
// path that can be written.
std::string sha256Of(const std::string& bytes, const fs::path& scratch) {
  std::ofstream(scratch, std::ios::binary) << bytes;
  return *VornKit::PanexSetup::sha256(scratch);
}

// Puts a program that reports `version` at `path`, making its folder first and replacing one
// already there. Without the execute bits it couldn't be run to ask its version.
void program(const fs::path& path, const std::string& version) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\necho 'panex " << version << "'\n";
  fs::permissions(path, static_cast<fs::perms>(0755));
}

// The environment belongs to the whole process, so it is saved before each test and put back after
// it. Everything a test installs or finds lies under its own temporary folder.
class VornAppPaneServer : public ::testing::Test, public AppWorld {
 protected:
  void SetUp() override {
    // Saving must come before the changes below, or the test's own paths would be kept as the old
    // ones.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "PATH"})
      if (const char* value = std::getenv(name)) kept.emplace_back(name, value);
    // Vorn's folder, the home folder and the search path of the test alone.
    fs::create_directories(folder.path() + "/home");  // the version checks run there
    ::setenv("HOME", (folder.path() + "/home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder.path() + "/config").c_str(), 1);
    ::setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
    // Worked out from the environment, so it has to follow the changes above; earlier it would
    // point into the real configuration folder.
    copy = VornKit::PanexSetup::vornsCopy(VornShared::processEnvironment());
  }
  void TearDown() override {
    for (const auto& [name, value] : kept) ::setenv(name.c_str(), value.c_str(), 1);
  }
  // Installs from a stand-in serving `responses` a release of that digest and size.
  std::string install(std::vector<std::string> responses, const std::string& sha, std::int64_t bytes) {
    // The server must be up before the release is described, since its address goes into the url,
    // and it has to outlive the command that downloads from it.
    LoopbackHttp server(std::move(responses));
    commands.panexRelease = {"0.9.5", server.url("/panex-0.9.5"), sha, bytes};
    type("panex install");
    return heard();
  }

  // Name and old value of each variable that was set before the test.
  std::vector<std::pair<std::string, std::string>> kept;
  // First on the test's search path, but not created until a test puts a program there.
  fs::path bin = fs::path(folder.path()) / "bin";
  // Where an install must end up; the tests compare messages with it and check whether it exists.
  fs::path copy;
};

// Goes from nothing found, through the install, to Vorn's copy found. The digest and size are
// those of the very bytes served, so every check passes.
TEST_F(VornAppPaneServer, InstallsTheCheckedReleaseAsVornsCopyAndThenFindsIt) {
  const auto sha = sha256Of(kProgram, folder.path() + "/release");
  type("panex");
  EXPECT_EQ(heard(), "No pane server here: panex install puts panex 0.9.5 at " + copy.string() + ".\n");

  EXPECT_EQ(install({LoopbackHttp::ok(kProgram)}, sha, static_cast<std::int64_t>(kProgram.size())),
            "Installing panex 0.9.5 at " + copy.string() +
                "…\nDownloading panex 0.9.5… 100%\nInstalled panex 0.9.5 at " + copy.string() + ".\n");
  // Asks the installed file itself, which shows that it can be run and not only that it was
  // written.
  EXPECT_EQ(VornKit::PanexSetup::version(copy), "0.9.5");

  // Vorn's copy wins over the person's own.
  program(bin / "panex", "0.9.3");
  type("panex");
  EXPECT_EQ(heard(), "Vorn's own panex 0.9.5 is at " + copy.string() + ".\n");
}

TEST_F(VornAppPaneServer, AReleaseThatIsNotThePinnedOneInstallsNothing) {
  // As long as the right program and different in one digit, so its size can't give it away.
  const std::string wrong = "#!/bin/sh\necho 'panex 0.9.4'\n";
  const std::string failed = "HTTP/1.1 500 Oops\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  // Each case gets past the checks before the one it is about. The wrong program fails on its
  // digest in the first; in the second the digest is its own, so only running it reveals 0.9.4.
  struct Case {
    std::string what;
    std::vector<std::string> responses;
    std::string sha;
    // An upper limit, not an exact size: the 29-byte script passes under 1000, while a limit of 10
    // fails each of the three tries and counts none of the bytes.
    std::int64_t bytes;
    std::string said;  // the last sentence
  } cases[] = {
      {"another file",
       {LoopbackHttp::ok(wrong)},
       sha256Of(kProgram, folder.path() + "/a"),
       1000,
       "The downloaded panex 0.9.5 isn't the pinned release (its SHA-256 differs): nothing was installed."},
      {"another version",
       {LoopbackHttp::ok(wrong)},
       sha256Of(wrong, folder.path() + "/b"),
       1000,
       "The downloaded panex didn't run as panex 0.9.5: nothing was installed."},
      {"a server failing every try",
       {failed, failed, failed},
       sha256Of(kProgram, folder.path() + "/c"),
       1000,
       "Couldn't download panex 0.9.5 in 3 tries (0 bytes came at most): try panex install again."},
      {"a body longer than the release",
       {LoopbackHttp::ok(kProgram), LoopbackHttp::ok(kProgram), LoopbackHttp::ok(kProgram)},
       sha256Of(kProgram, folder.path() + "/d"),
       10,
       "Couldn't download panex 0.9.5 in 3 tries (0 bytes came at most): try panex install again."},
  };
  // The cases share one folder, so anything a failed install left would also disturb the next
  // case.
  for (const auto& c : cases) {
    auto said = install(c.responses, c.sha, c.bytes);
    EXPECT_TRUE(said.ends_with(c.said + "\n")) << c.what << ": " << said;
    EXPECT_FALSE(fs::exists(copy)) << c.what;
    // The folder itself must exist, as listing a missing one throws, but it has to be empty: no
    // partial download may stay behind.
    for (const auto& left : fs::directory_iterator(copy.parent_path()))
      ADD_FAILURE() << c.what << " left " << left.path();
  }
}

// With no copy of Vorn's own, the program on the search path is judged by the version it prints.
// 0.9.3 is used as it is; 0.8.0 is named and the install offered instead.
TEST_F(VornAppPaneServer, SaysWhichOfThePersonsOwnPaneServersVornRuns) {
  struct Case {
    std::string version;
    std::string said;
  } cases[] = {
      {"0.9.3", "Your pane server panex 0.9.3 is at " + (bin / "panex").string() + ": Vorn runs its agents in it."},
      {"0.8.0", "Your panex 0.8.0 isn't one Vorn runs (it runs 0.9.3 or 0.9.5): panex install puts panex 0.9.5 at " +
                    copy.string() + "."},
  };
  for (const auto& c : cases) {
    // Writes over the program of the case before, so the version has to be asked anew each time.
    program(bin / "panex", c.version);
    type("panex");
    EXPECT_EQ(heard(), c.said + "\n") << c.version;
  }
}

TEST_F(VornAppPaneServer, ABuildWithoutAPinnedReleaseSaysSoAndMistakesAreNamed) {
  // An empty url is how a build says that it pins no release. The command then points to the
  // person's own pane server and tries no download.
  commands.panexRelease.url.clear();
  type("panex install");
  EXPECT_EQ(heard(), "This build pins no panex release to download: put your own panex 0.9.3 or 0.9.5 on the PATH.\n");
  // An unknown word after the command gets its usage and does nothing.
  type("panex fetch");
  EXPECT_EQ(heard(), "panex alone looks for the pane server; panex install installs Vorn's copy.\n");
  EXPECT_FALSE(fs::exists(copy));
}

TEST_F(VornAppPaneServer, ServiceSaysTheSupervisorsStateNow) {
  // Typed before the supervisor is started: asking for the state only reports it and starts
  // nothing.
  type("service");
  EXPECT_EQ(heard(), "Vorn's service: not looked for yet.\n");
  // These models' supervisor has no service of its own to start.
  supervisor->start();
  type("service");
  EXPECT_EQ(heard(), "Vorn's service: failed to start. Vorn's service is missing from the app. Reinstall Vorn.\n");
}

}  // namespace
}  // namespace VornKitTest

// Finding a usable pane server, the agents on this machine, and installing
// the pinned release against a loopback stand-in.
#include "vornkit/panex_setup/panex_installer.h"

#include <gtest/gtest.h>

#include <fstream>

#include "fake_clock.h"
#include "loopback_http.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using VornKit::PanexFound;
using VornKit::PanexInstallError;
namespace Setup = VornKit::PanexSetup;

void script(const fs::path& path, const std::string& body, fs::perms mode = static_cast<fs::perms>(0755)) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n" << body;
  fs::permissions(path, mode);
}

std::string printing(const std::string& words) { return "echo '" + words + "'\n"; }

TEST(PanexSetup, FindingThePaneServer) {
  VornSharedTest::TempFolder folder;
  fs::path root = folder.path();
  auto vorns = root / "data/bin/panex";
  auto mine = root / "mine", other = root / "other", odd = root / "odd";
  script(mine / "panex", printing("panex 0.9.3"));
  script(other / "panex", printing("panex 0.8.0"));
  script(odd / "panex", printing("something else"));
  auto path = [](std::initializer_list<fs::path> folders) {
    std::string out;
    for (const auto& f : folders) out += (out.empty() ? "" : ":") + f.string();
    return out;
  };
  EXPECT_EQ(Setup::find(path({mine}), vorns), (PanexFound{PanexFound::yours{(mine / "panex").string(), "0.9.3"}}));
  EXPECT_EQ(Setup::find(path({other, mine}), vorns), (PanexFound{PanexFound::none{"0.8.0"}}));
  EXPECT_EQ(Setup::find(path({odd, mine}), vorns), (PanexFound{PanexFound::none{}}));
  EXPECT_EQ(Setup::find("", vorns), (PanexFound{PanexFound::none{}}));
  // The app's copy with the pinned version wins; an older one is passed over,
  // and the search path never counts it as the person's own.
  script(vorns, printing("panex 0.9.5"));
  EXPECT_EQ(Setup::find(path({mine}), vorns), (PanexFound{PanexFound::vorns{vorns.string(), "0.9.5"}}));
  script(vorns, printing("panex 0.9.3"));
  EXPECT_EQ(Setup::find(path({vorns.parent_path(), mine}), vorns),
            (PanexFound{PanexFound::yours{(mine / "panex").string(), "0.9.3"}}));
  // Not executable, failing, or slow: no version.
  script(mine / "panex", printing("panex 0.9.3"), static_cast<fs::perms>(0644));
  EXPECT_EQ(Setup::find(path({mine}), vorns), (PanexFound{PanexFound::none{}}));
  script(other / "panex", "echo 'panex 0.9.3'; exit 1\n");
  EXPECT_EQ(Setup::version(other / "panex"), std::nullopt);
}

TEST(PanexSetup, AgentsOnThisMac) {
  EXPECT_EQ(VornKit::AgentsOnMac::version("codex-cli 0.46.0"), "0.46.0");
  EXPECT_EQ(VornKit::AgentsOnMac::version("tool-2.1.3 (Claude Code)"), "2.1.3");
  EXPECT_EQ(VornKit::AgentsOnMac::version("latest v2"), std::nullopt);
  VornSharedTest::TempFolder folder;
  fs::path bin = fs::path(folder.path()) / "bin";
  script(bin / "codex", printing("codex-cli 0.46.0"));
  auto found = VornKit::AgentsOnMac::look(bin.string());
  EXPECT_EQ(found, (VornKit::AgentsOnMac{std::nullopt, "0.46.0"}));
  EXPECT_EQ(found.found(), "Found Codex 0.46.0");
  EXPECT_EQ(found.foundNames(), "Found Codex");
  EXPECT_EQ((VornKit::AgentsOnMac{"2.1", "0.4"}.found()), "Found Claude Code 2.1 and Codex 0.4");
  EXPECT_EQ(VornKit::AgentsOnMac{}.found(), std::nullopt);
}

struct Install {
  VornSharedTest::TempFolder folder;
  fs::path destination = fs::path(folder.path()) / "data/bin/panex";
  std::shared_ptr<VornKitTest::FakeClock> clock = std::make_shared<VornKitTest::FakeClock>();
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;

  std::expected<fs::path, PanexInstallError> run(const std::string& url, const std::string& sha, std::int64_t bytes,
                                                 int tries) {
    VornKit::PanexRelease release{"0.9.5", url, sha, bytes};
    VornKit::PanexInstaller installer(
        release, destination, tries, [&](std::int64_t w, std::int64_t t) { progress.emplace_back(w, t); }, clock,
        VornKit::Download::Options{.idle = std::chrono::seconds(20)});
    return installer.install();
  }
};

const std::string program = "#!/bin/sh\necho 'panex 0.9.5'\n";

TEST(PanexInstaller, InstallsTheCheckedRelease) {
  Install install;
  VornKitTest::LoopbackHttp server(
      {"HTTP/1.1 302 Found\r\nLocation: /real\r\nContent-Length: 0\r\n\r\n", VornKitTest::LoopbackHttp::ok(program)});
  auto sha = [] {
    VornSharedTest::TempFolder f;
    std::ofstream(f.path() + "/p") << program;
    return *Setup::sha256(f.path() + "/p");
  }();
  auto got = install.run(server.url("/panex"), sha, 999, 2);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, install.destination);
  EXPECT_EQ(Setup::version(install.destination), "0.9.5");
  EXPECT_FALSE(fs::exists(install.destination.parent_path() / ".panex.partial"));
  ASSERT_FALSE(install.progress.empty());
  EXPECT_EQ(install.progress.back(), (std::pair<std::int64_t, std::int64_t>(program.size(), program.size())));
  EXPECT_NE(server.requests()[1].find("GET /real "), std::string::npos);
}

TEST(PanexInstaller, ADigestThatDiffersRunsNothingAndKeepsTheOldCopy) {
  Install install;
  fs::create_directories(install.destination.parent_path());
  std::ofstream(install.destination) << "old";
  const std::string other = "#!/bin/sh\ntouch ran\n";
  VornKitTest::LoopbackHttp server({VornKitTest::LoopbackHttp::ok(other)});
  auto got = install.run(server.url("/panex"), std::string(64, '0'), static_cast<std::int64_t>(other.size()), 1);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), (PanexInstallError{PanexInstallError::checksum{}}));
  EXPECT_FALSE(fs::exists(install.destination.parent_path() / ".panex.partial"));
  std::ifstream in(install.destination);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "old");
  // Only the destination and nothing left of the download.
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(install.destination.parent_path())) ++files;
  EXPECT_EQ(files, 1);
}

TEST(PanexInstaller, FailedAttemptsWaitAndReportTheMostReceived) {
  Install install;
  VornKitTest::LoopbackHttp server(
      {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789", "HTTP/1.1 500 Oops\r\nContent-Length: 0\r\n\r\n"});
  auto before = install.clock->now();
  auto got = install.run(server.url("/panex"), std::string(64, '0'), 100, 2);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), (PanexInstallError{PanexInstallError::download{10, 2}}));
  EXPECT_EQ(install.clock->now() - before, VornKit::seconds(0.8));  // 0.4 s after each failed attempt
  auto none = install.run(server.url("/panex"), std::string(64, '0'), 100, 0);
  EXPECT_EQ(none.error(), (PanexInstallError{PanexInstallError::download{0, 0}}));
}

TEST(PanexInstaller, AProgramThatDoesNotReportThePinnedVersionWontRun) {
  Install install;
  const std::string wrong = "#!/bin/sh\necho 'panex 0.9.4'\n";
  VornKitTest::LoopbackHttp server({VornKitTest::LoopbackHttp::ok(wrong)});
  VornSharedTest::TempFolder f;
  std::ofstream(f.path() + "/p") << wrong;
  auto got =
      install.run(server.url("/panex"), *Setup::sha256(f.path() + "/p"), static_cast<std::int64_t>(wrong.size()), 1);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), (PanexInstallError{PanexInstallError::wontRun{}}));
  EXPECT_FALSE(fs::exists(install.destination));
}

TEST(PanexInstaller, ABodyLongerThanTheReleaseIsNoDownload) {
  Install install;
  VornKitTest::LoopbackHttp server({VornKitTest::LoopbackHttp::ok(program)});
  auto got = install.run(server.url("/panex"), std::string(64, '0'), static_cast<std::int64_t>(program.size()) - 1, 1);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), (PanexInstallError{PanexInstallError::download{0, 1}}));
  EXPECT_FALSE(fs::exists(install.destination));
  EXPECT_EQ(std::distance(fs::directory_iterator(install.destination.parent_path()), fs::directory_iterator()), 0)
      << "nothing is left of the download";
}

TEST(Download, RefusesPlainHttpAwayFromThisMachineAndRedirectsAwayFromTheHost) {
  VornSharedTest::TempFolder folder;
  auto into = fs::path(folder.path()) / "f";
  auto plain = VornKit::Download::fetch("http://example.test/x", into, {}, {});
  ASSERT_FALSE(plain);
  VornKitTest::LoopbackHttp server(
      {"HTTP/1.1 302 Found\r\nLocation: http://localhost:1/x\r\nContent-Length: 0\r\n\r\n"});
  auto away = VornKit::Download::fetch(server.url("/x"), into, {}, {});
  ASSERT_FALSE(away);
  EXPECT_EQ(away.error().detail, "a redirect away from the host");
}

}  // namespace

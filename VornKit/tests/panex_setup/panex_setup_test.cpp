// Finding a usable pane server, the agents on this machine, and installing
// the pinned release against a loopback stand-in.
#include "vornkit/panex_setup/panex_installer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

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
  // The temporary stream closes at the end of this statement, so the whole script is on disk
  // before its mode is set and anything runs it.
  std::ofstream(path) << "#!/bin/sh\n" << body;
  fs::permissions(path, mode);
}

// The words are put in single quotes for the shell, so they mustn't contain one.
std::string printing(const std::string& words) { return "echo '" + words + "'\n"; }

TEST(PanexSetup, FindingThePaneServer) {
  VornSharedTest::TempFolder folder;
  fs::path root = folder.path();
  auto vorns = root / "data/bin/panex";
  auto mine = root / "mine", other = root / "other", odd = root / "odd";
  // Three programs for the search to meet: 0.9.3 is accepted, 0.8.0 is too old, and the third
  // prints no version at all.
  script(mine / "panex", printing("panex 0.9.3"));
  script(other / "panex", printing("panex 0.8.0"));
  script(odd / "panex", printing("something else"));
  // Joins folders as in PATH, with a colon before all but the first: {other, mine} becomes
  // "<other>:<mine>".
  auto path = [](std::initializer_list<fs::path> folders) {
    std::string out;
    for (const auto& f : folders) out += (out.empty() ? "" : ":") + f.string();
    return out;
  };
  EXPECT_EQ(Setup::find(path({mine}), vorns), (PanexFound{PanexFound::yours{(mine / "panex").string(), "0.9.3"}}));
  // The first panex on the path decides. The usable 0.9.3 further along isn't tried, and the
  // result names the version that was too old.
  EXPECT_EQ(Setup::find(path({other, mine}), vorns), (PanexFound{PanexFound::none{"0.8.0"}}));
  // Here too the first one ends the search, but it printed no version, so there is none to name.
  EXPECT_EQ(Setup::find(path({odd, mine}), vorns), (PanexFound{PanexFound::none{}}));
  EXPECT_EQ(Setup::find("", vorns), (PanexFound{PanexFound::none{}}));
  // The app's copy with the pinned version wins; an older one is passed over,
  // and the search path never counts it as the person's own.
  script(vorns, printing("panex 0.9.5"));
  EXPECT_EQ(Setup::find(path({mine}), vorns), (PanexFound{PanexFound::vorns{vorns.string(), "0.9.5"}}));
  script(vorns, printing("panex 0.9.3"));
  // The app's own folder comes first on this path and holds a 0.9.3, which would be accepted from
  // any other folder. The result names the copy in `mine`, so that folder was skipped.
  EXPECT_EQ(Setup::find(path({vorns.parent_path(), mine}), vorns),
            (PanexFound{PanexFound::yours{(mine / "panex").string(), "0.9.3"}}));
  // Not executable, failing, or slow: no version.
  script(mine / "panex", printing("panex 0.9.3"), static_cast<fs::perms>(0644));
  EXPECT_EQ(Setup::find(path({mine}), vorns), (PanexFound{PanexFound::none{}}));
  // The words are right and the exit status isn't, which is enough to discard the version.
  script(other / "panex", "echo 'panex 0.9.3'; exit 1\n");
  EXPECT_EQ(Setup::version(other / "panex"), std::nullopt);
}

TEST(PanexSetup, AgentsOnThisMac) {
  EXPECT_EQ(VornKit::AgentsOnMac::version("codex-cli 0.46.0"), "0.46.0");
  EXPECT_EQ(VornKit::AgentsOnMac::version("tool-2.1.3 (Claude Code)"), "2.1.3");
  EXPECT_EQ(VornKit::AgentsOnMac::version("latest v2"), std::nullopt);
  VornSharedTest::TempFolder folder;
  fs::path bin = fs::path(folder.path()) / "bin";
  // With just this one program in the folder, the first member, for Claude Code, stays empty and
  // the second holds the Codex version.
  script(bin / "codex", printing("codex-cli 0.46.0"));
  auto found = VornKit::AgentsOnMac::look(bin.string());
  EXPECT_EQ(found, (VornKit::AgentsOnMac{std::nullopt, "0.46.0"}));
  EXPECT_EQ(found.found(), "Found Codex 0.46.0");
  EXPECT_EQ(found.foundNames(), "Found Codex");
  EXPECT_EQ((VornKit::AgentsOnMac{"2.1", "0.4"}.found()), "Found Claude Code 2.1 and Codex 0.4");
  EXPECT_EQ(VornKit::AgentsOnMac{}.found(), std::nullopt);
}

// The fixture for one installation. The folder must be declared before the destination, which is
// built from its path.
struct Install {
  VornSharedTest::TempFolder folder;
  fs::path destination = fs::path(folder.path()) / "data/bin/panex";
  // The pauses between tries pass on this clock, so a test can measure them without waiting for
  // them.
  std::shared_ptr<VornKitTest::FakeClock> clock = std::make_shared<VornKitTest::FakeClock>();
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;

  // Makes a new installer for each call, so a test may run several against one destination; the
  // progress pairs of all of them collect in one list.
  std::expected<fs::path, PanexInstallError> run(const std::string& url, const std::string& sha, std::int64_t bytes,
                                                 int tries) {
    VornKit::PanexRelease release{"0.9.5", url, sha, bytes};
    VornKit::PanexInstaller installer(
        release, destination, tries, [&](std::int64_t w, std::int64_t t) { progress.emplace_back(w, t); }, clock,
        VornKit::Download::Options{.idle = std::chrono::seconds(20)});
    return installer.install();
  }
};

// 29 bytes that print the pinned version, so both the digest check and the trial run can pass.
const std::string program = "#!/bin/sh\necho 'panex 0.9.5'\n";

TEST(PanexInstaller, InstallsTheCheckedRelease) {
  Install install;
  // Responses go out in the order of the connections: the first gets the redirect, and following
  // it opens the second, which gets the program.
  VornKitTest::LoopbackHttp server(
      {"HTTP/1.1 302 Found\r\nLocation: /real\r\nContent-Length: 0\r\n\r\n", VornKitTest::LoopbackHttp::ok(program)});
  auto sha = [] {
    VornSharedTest::TempFolder f;
    std::ofstream(f.path() + "/p") << program;
    return *Setup::sha256(f.path() + "/p");
  }();
  // The release size is given as 999 while the body has 29 bytes, and the install still succeeds:
  // the size is an upper bound, not an exact length.
  auto got = install.run(server.url("/panex"), sha, 999, 2);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, install.destination);
  EXPECT_EQ(Setup::version(install.destination), "0.9.5");
  EXPECT_FALSE(fs::exists(install.destination.parent_path() / ".panex.partial"));
  ASSERT_FALSE(install.progress.empty());
  // The total comes from the body announced, not from the release: the last pair is (29, 29), not
  // (29, 999).
  EXPECT_EQ(install.progress.back(), (std::pair<std::int64_t, std::int64_t>(program.size(), program.size())));
  EXPECT_NE(server.requests()[1].find("GET /real "), std::string::npos);
}

TEST(PanexInstaller, ADigestThatDiffersRunsNothingAndKeepsTheOldCopy) {
  Install install;
  fs::create_directories(install.destination.parent_path());
  std::ofstream(install.destination) << "old";
  const std::string other = "#!/bin/sh\ntouch ran\n";
  VornKitTest::LoopbackHttp server({VornKitTest::LoopbackHttp::ok(other)});
  // The size given is the exact length of the body, so the length can't be what stops this
  // install.
  auto got = install.run(server.url("/panex"), std::string(64, '0'), static_cast<std::int64_t>(other.size()), 1);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), (PanexInstallError{PanexInstallError::checksum{}}));
  EXPECT_FALSE(fs::exists(install.destination.parent_path() / ".panex.partial"));
  std::ifstream in(install.destination);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "old");
  // Only the destination and nothing left of the download.
  int files = 0;
  // Counts whatever is in the folder, so a leftover under any other name would be noticed as well.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(install.destination.parent_path())) ++files;
  EXPECT_EQ(files, 1);
}

TEST(PanexInstaller, FailedAttemptsWaitAndReportTheMostReceived) {
  Install install;
  // The first response promises 100 bytes and closes after 10; the second fails with no body. The
  // error therefore reports 10, the larger of 10 and 0, over 2 tries.
  VornKitTest::LoopbackHttp server(
      {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789", "HTTP/1.1 500 Oops\r\nContent-Length: 0\r\n\r\n"});
  auto before = install.clock->now();
  auto got = install.run(server.url("/panex"), std::string(64, '0'), 100, 2);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), (PanexInstallError{PanexInstallError::download{10, 2}}));
  EXPECT_EQ(install.clock->now() - before, VornKit::seconds(0.8));  // 0.4 s after each failed attempt
  // With no tries allowed, nothing is fetched and the error carries zeros for both the bytes and
  // the tries.
  auto none = install.run(server.url("/panex"), std::string(64, '0'), 100, 0);
  EXPECT_EQ(none.error(), (PanexInstallError{PanexInstallError::download{0, 0}}));
}

TEST(PanexInstaller, AProgramThatDoesNotReportThePinnedVersionWontRun) {
  Install install;
  const std::string wrong = "#!/bin/sh\necho 'panex 0.9.4'\n";
  VornKitTest::LoopbackHttp server({VornKitTest::LoopbackHttp::ok(wrong)});
  VornSharedTest::TempFolder f;
  // The digest is taken from this very body, so the download passes the check and it is the trial
  // run, printing 0.9.4 against the pinned 0.9.5, that stops it.
  std::ofstream(f.path() + "/p") << wrong;
  auto got =
      install.run(server.url("/panex"), *Setup::sha256(f.path() + "/p"), static_cast<std::int64_t>(wrong.size()), 1);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), (PanexInstallError{PanexInstallError::wontRun{}}));
  EXPECT_FALSE(fs::exists(install.destination));
}

// Two installs into one folder at once, one of them fed a body its digest
// doesn't match: each checks and runs its own download, so that body never
// runs, and what is put in place is the checked one.
TEST(PanexInstaller, TwoInstallsAtOnceRunOnlyWhatWasChecked) {
  Install install;
  // Lies outside the destination's folder, so the marker wouldn't disturb the count of files
  // there.
  const auto ran = fs::path(install.folder.path()) / "unchecked-ran";
  const std::string unchecked = "#!/bin/sh\ntouch '" + ran.string() + "'\necho 'panex 0.9.5'\n";
  VornSharedTest::TempFolder f;
  std::ofstream(f.path() + "/p") << program;
  const auto sha = *Setup::sha256(f.path() + "/p");
  // How the two threads interleave differs from run to run, so several rounds are made. Each needs
  // new servers, since a server here has a single response; from the second round on, the install
  // replaces an existing copy.
  for (int round = 0; round < 8; ++round) {
    VornKitTest::LoopbackHttp good({VornKitTest::LoopbackHttp::ok(program)});
    VornKitTest::LoopbackHttp bad({VornKitTest::LoopbackHttp::ok(unchecked)});
    // Empty until the second thread has stored its result, so it may be read only after the join.
    std::optional<std::expected<fs::path, PanexInstallError>> other;
    std::thread second([&] {
      // Takes no progress callback, which keeps this thread away from the list that the other
      // install appends to.
      VornKit::PanexInstaller installer({"0.9.5", bad.url("/panex"), sha, 999}, install.destination, 1, nullptr,
                                        install.clock);
      other = installer.install();
    });
    auto got = install.run(good.url("/panex"), sha, 999, 1);
    // Joined before the assertions: a failed ASSERT returns from the test, and destroying a thread
    // that is still joinable ends the program.
    second.join();
    ASSERT_TRUE(got) << round;
    ASSERT_TRUE(other && !*other) << round;
    EXPECT_EQ(other->error(), (PanexInstallError{PanexInstallError::checksum{}})) << round;
    EXPECT_FALSE(fs::exists(ran)) << round;
    EXPECT_EQ(*Setup::sha256(install.destination), sha) << round;
    EXPECT_EQ(std::distance(fs::directory_iterator(install.destination.parent_path()), fs::directory_iterator()), 1)
        << "only the installed copy is left";
  }
}

TEST(PanexInstaller, ABodyLongerThanTheReleaseIsNoDownload) {
  Install install;
  VornKitTest::LoopbackHttp server({VornKitTest::LoopbackHttp::ok(program)});
  // One byte less than the body, 28 against 29. The error counts one try and no bytes received.
  auto got = install.run(server.url("/panex"), std::string(64, '0'), static_cast<std::int64_t>(program.size()) - 1, 1);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), (PanexInstallError{PanexInstallError::download{0, 1}}));
  EXPECT_FALSE(fs::exists(install.destination));
  EXPECT_EQ(std::distance(fs::directory_iterator(install.destination.parent_path()), fs::directory_iterator()), 0)
      << "nothing is left of the download";
}

// A server that announces a body and then sends a byte at a time, slower
// than any idle limit notices, until the client goes.
class Drip {
 public:
  Drip() {
    fd_ = VornKitTest::listenOnLoopback(port_);
    thread_ = std::thread([this] {
      int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      // At one byte every 100 ms, the 100000 bytes announced would take 10000 s, close to three
      // hours.
      const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
      bool open = ::send(client, head.data(), head.size(), MSG_NOSIGNAL) > 0;
      while (open && !ending_) {
        open = ::send(client, "x", 1, MSG_NOSIGNAL) > 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      ::close(client);
    });
  }
  ~Drip() {
    // Set first, so the sending loop ends at its next check even with the client still connected.
    // The shutdown covers the other wait, in accept, and the join needs both.
    ending_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/panex"; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> ending_ = false;
  std::thread thread_;
};

// The whole fetch has a limit: a drip that would take hours is given up
// once it has passed, though bytes keep coming within the idle limit.
TEST(Download, ADripIsGivenUpAtTheOverallLimit) {
  VornSharedTest::TempFolder folder;
  Drip drip;
  // A byte every 100 ms keeps well within the 20 s idle time, which leaves the 500 ms limit to end
  // the fetch.
  auto got = VornKit::Download::fetch(drip.url(), fs::path(folder.path()) / "f",
                                      {.idle = std::chrono::seconds(20), .limit = std::chrono::milliseconds(500)}, {});
  ASSERT_FALSE(got);
  EXPECT_LT(got.error().received, 100000);
  // The installer's limit follows the release's size.
  EXPECT_EQ(VornKit::PanexInstaller::downloadLimit(0), std::chrono::seconds(60));
  // 64 << 20 is 67108864 bytes, and 1024 s for that many is one second for each 65536 bytes, on
  // top of the fixed 60 s.
  EXPECT_EQ(VornKit::PanexInstaller::downloadLimit(64 << 20), std::chrono::seconds(60 + 1024));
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

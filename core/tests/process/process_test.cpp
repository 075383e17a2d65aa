#include "process/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

process::Command sh(std::string script) { return {.program = "sh", .args = {"-c", std::move(script)}}; }

// Up to 4 KiB of a /proc file; empty when the process went while we read
// (a read then fails with ESRCH, which a stream would throw on).
std::string proc_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buf[4096];
  const ssize_t got = ::read(fd, buf, sizeof buf);
  ::close(fd);
  return got > 0 ? std::string(buf, static_cast<std::size_t>(got)) : std::string();
}

// Whether a process whose command line holds `word` still runs (zombies
// waiting to be reaped don't count).
bool running_with(const std::string& word) {
  std::error_code ec;  // processes come and go while we look
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    if (proc_file(entry.path() / "cmdline").find(word) == std::string::npos) continue;
    const std::string stat = proc_file(entry.path() / "stat");
    auto close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z') return true;
  }
  return false;
}

TEST(ProcessRun, ExitStatusAndBothOutputs) {
  auto out = process::run(sh("echo out; echo err >&2; exit 3"));
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->code, 3);
  EXPECT_FALSE(out->success());
  EXPECT_EQ(out->out, "out\n");
  EXPECT_EQ(out->err, "err\n");
}

TEST(ProcessRun, StandardInputIsEmpty) {
  auto out = process::run({.program = "cat"});
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->success());
  EXPECT_EQ(out->out, "");
}

TEST(ProcessRun, DrainsBothPipesWhileWaiting) {
  // Far more than a pipe holds on either side: a reader of one pipe only
  // would wait forever.
  auto out = process::run(sh("head -c 2000000 /dev/zero; head -c 2000000 /dev/zero >&2; echo done"));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->out.size(), 2000005u);
  EXPECT_EQ(out->err.size(), 2000000u);
}

TEST(ProcessRun, ArgumentsAreNotInterpreted) {
  auto out = process::run({.program = "printf", .args = {"%s|", "a b", "$HOME", "*"}});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->out, "a b|$HOME|*|");
}

TEST(ProcessRun, FolderAndEnvironment) {
  env::Fixed given(env::process());
  given.set("VORN_PROCESS_TEST_GONE", "1");
  auto out = process::run({.program = "sh",
                           .args = {"-c", "pwd; echo \"$A-${VORN_PROCESS_TEST_GONE:-unset}\""},
                           .cwd = "/",
                           .from = &given,
                           .env = {{"A", "set"}},
                           .unset = {"VORN_PROCESS_TEST_GONE"}});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->out, "/\nset-unset\n");
}

TEST(ProcessRun, TheChildStartsFromTheGivenEnvironmentOnly) {
  env::Fixed given{{"KEPT", "a b"}, {"GONE", "x"}};
  auto out = process::run({.program = "/usr/bin/env", .from = &given, .env = {{"ADDED", "1"}}, .unset = {"GONE"}});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->out, "KEPT=a b\nADDED=1\n");
}

TEST(ProcessRun, MissingProgramIsAFailure) {
  auto out = process::run({.program = "vorn-no-such-program"});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), "No such file or directory");
}

TEST(ProcessRun, AProgramIsFoundOnTheChildsPathNotOurs) {
  auto dir = std::filesystem::temp_directory_path() / ("process-path-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "bin");
  std::ofstream(dir / "bin/vorn-only-here") << "#!/bin/sh\necho found\n";
  std::filesystem::permissions(dir / "bin/vorn-only-here", std::filesystem::perms::owner_all);
  std::ofstream(dir / "bin/vorn-not-runnable") << "#!/bin/sh\n";
  env::Fixed given{{"PATH", "/nowhere::" + (dir / "bin").string()}};
  auto out = process::run({.program = "vorn-only-here", .from = &given});
  EXPECT_TRUE(out && out->out == "found\n");
  EXPECT_FALSE(process::run({.program = "vorn-only-here"}));
  struct Case {
    std::string program;
    env::Fixed env;
    std::optional<std::string> file;
  } cases[] = {
      {"vorn-only-here", given, (dir / "bin/vorn-only-here").string()},
      {"vorn-not-runnable", given, std::nullopt},
      {"bin", env::Fixed{{"PATH", dir.string()}}, std::nullopt},  // a folder
      {"sh", env::Fixed{}, "/bin/sh"},                            // no PATH: the system's folders
      {"sh", env::Fixed{{"PATH", ""}}, std::nullopt},
      {"./any", env::Fixed{}, "./any"},
      {"", given, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(process::locate(c.program, c.env), c.file) << c.program;
  std::filesystem::remove_all(dir);
}

TEST(ProcessRun, TimeLimitKillsTheWholeGroup) {
  // A duration no other process uses marks the grandchild.
  std::string mark = "3071." + std::to_string(getpid());
  auto out = process::run({.program = "sh", .args = {"-c", "sleep " + mark + " & wait"}, .timeout = 200ms});
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->timed_out);
  EXPECT_EQ(out->signal, SIGKILL);
  bool gone = false;
  // A loaded machine can take a while to deliver the kill and reap.
  for (int i = 0; i < 10000 && !gone; ++i) {
    gone = !running_with(std::string("sleep") + '\0' + mark);
    if (!gone) std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(gone) << "the grandchild outlived the time limit";
}

TEST(ProcessRun, ALeftoverGrandchildDoesNotHoldUsUp) {
  auto start = std::chrono::steady_clock::now();
  auto out = process::run(sh("sleep 30 & echo $!"));
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->success());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  kill(std::stoi(out->out), SIGKILL);
}

TEST(ProcessRun, NoStartWhileTheSpawnLockIsHeldExclusively) {
  std::atomic<bool> done{false};
  std::unique_lock socket_being_made(process::spawn_lock());
  std::thread starter([&] {
    process::run({.program = "true"});
    done = true;
  });
  std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(done);
  socket_being_made.unlock();
  starter.join();
  EXPECT_TRUE(done);
}

// Children started on and on from several threads never keep a socket
// from being made: once it waits for the lock, fresh starts wait behind it.
TEST(ProcessRun, AWaitingSocketGoesBeforeFreshStarts) {
  process::SpawnLock lock;
  lock.lock_shared();  // a start under way
  std::thread socket([&] {
    lock.lock();
    lock.unlock();
  });
  while (lock.try_lock_shared()) lock.unlock_shared();  // until the socket waits
  lock.unlock_shared();
  socket.join();
  EXPECT_TRUE(lock.try_lock_shared());
  lock.unlock_shared();
}

}  // namespace

namespace {

TEST(ProcessSpawn, PipesTheStreamsAskedFor) {
  auto child = process::spawn({.program = "cat"}, {.in = process::Stream::pipe, .out = process::Stream::pipe});
  ASSERT_TRUE(child) << child.error();
  ASSERT_EQ(write(child->in.get(), "hi\n", 3), 3);
  child->in.reset();
  std::string got;
  char buf[64];
  for (ssize_t n; (n = read(child->out.get(), buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  int status = 0;
  ASSERT_EQ(waitpid(child->pid, &status, 0), child->pid);
  EXPECT_EQ(got, "hi\n");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace

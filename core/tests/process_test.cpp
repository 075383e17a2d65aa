/*
 * Runs real commands through process::run and checks what comes back: exit code or signal, both
 * captured outputs, the error text and the time limit flag. sh() wraps a script as a shell
 * command, and dead() polls /proc so that a kill has time to take effect. The last test holds the
 * lock from process::spawn_lock() to show that a start waits for it.
 */
#include "process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

process::Command sh(std::string script) { return {.program = "sh", .args = {"-c", std::move(script)}}; }

// A process that is gone or only waits to be reaped.
bool dead(pid_t pid) {
  // Polls up to 2000 times with 1 ms between looks, so a process still running is given at least
  // two seconds before the answer is false.
  for (int i = 0; i < 2000; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // The state letter stands two characters after the last ')'. Searching from the end matters
    // because the name may hold parentheses itself: "77 (a) b) Z 1" still gives 'Z'.
    auto close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return true;
    std::this_thread::sleep_for(1ms);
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
  // 2000000 zero bytes plus the five of "done\n".
  EXPECT_EQ(out->out.size(), 2000005u);
  EXPECT_EQ(out->err.size(), 2000000u);
}

TEST(ProcessRun, ArgumentsAreNotInterpreted) {
  // printf reuses its format for each argument left, so three arguments give three "|" marks. A
  // shell in between would have expanded $HOME and *.
  auto out = process::run({.program = "printf", .args = {"%s|", "a b", "$HOME", "*"}});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->out, "a b|$HOME|*|");
}

TEST(ProcessRun, FolderAndEnvironment) {
  setenv("VORN_PROCESS_TEST_GONE", "1", 1);
  auto out = process::run({.program = "sh",
                           .args = {"-c", "pwd; echo \"$A-${VORN_PROCESS_TEST_GONE:-unset}\""},
                           .cwd = "/",
                           .env = {{"A", "set"}},
                           .unset = {"VORN_PROCESS_TEST_GONE"}});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->out, "/\nset-unset\n");
}

TEST(ProcessRun, MissingProgramIsAFailure) {
  auto out = process::run({.program = "vorn-no-such-program"});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), "No such file or directory");
}

TEST(ProcessRun, TimeLimitKillsTheWholeGroup) {
  // The shell prints the pid before it blocks in wait, so the output caught before the kill still
  // names the grandchild.
  auto out = process::run({.program = "sh", .args = {"-c", "sleep 30 & echo $!; wait"}, .timeout = 30ms});
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->timed_out);
  EXPECT_EQ(out->signal, SIGKILL);
  pid_t grandchild = std::stoi(out->out);
  EXPECT_TRUE(dead(grandchild));
}

TEST(ProcessRun, ALeftoverGrandchildDoesNotHoldUsUp) {
  auto start = std::chrono::steady_clock::now();
  auto out = process::run(sh("sleep 30 & echo $!"));
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->success());
  // The sleep inherits the output pipes, so reading until they close would take 30 seconds. Ending
  // within 10 shows that run stops once the shell itself has exited.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  kill(std::stoi(out->out), SIGKILL);
}

TEST(ProcessRun, NoStartWhileTheSpawnLockIsHeldExclusively) {
  std::atomic<bool> done{false};
  std::unique_lock<std::shared_mutex> socket_being_made(process::spawn_lock());
  std::thread starter([&] {
    process::run({.program = "true"});
    done = true;
  });
  std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(done);
  // Must come before the join: the starter thread is waiting for this lock, and joining it first
  // would block both forever.
  socket_being_made.unlock();
  starter.join();
  EXPECT_TRUE(done);
}

}  // namespace

// The pane's foreground processes as the session readers ask for them: the
// pane server's last answer is kept only while its first process still
// leads its terminal's foreground, and asked for again once it has ended.
#include <gtest/gtest.h>

#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "proc/proc.h"
#include "session/foreground.h"
#include "support/panex_fake.h"

namespace {

std::string processes(std::uint32_t pid) {
  return R"({"result":{"process_info":{"foreground_processes":[{"pid":)" + std::to_string(pid) +
         R"(,"name":"claude","argv":["/usr/bin/claude"]}]}}})";
}

std::size_t asked(const panex_test::FakePanex& fake) {
  std::size_t n = 0;
  for (const auto& call : fake.calls()) n += call.size() > 1 && call[1] == "process-info";
  return n;
}

TEST(Foreground, KeptWhileItsProcessLeadsItsTerminal) {
  // A child on a terminal of its own, leading its foreground group, as an
  // agent in a pane does.
  int terminal = -1;
  const pid_t agent = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(agent, 0);
  if (agent == 0) {
    for (;;) pause();
  }
  const auto leads = [&] {
    auto stat = proc::stat(static_cast<std::uint32_t>(agent));
    return stat && stat->tpgid > 0 && stat->tpgid == stat->pgrp;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!leads() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_TRUE(leads());
  panex_test::FakePanex fake;
  fake.on("process-info").says(processes(static_cast<std::uint32_t>(agent)));
  ASSERT_TRUE(session::foreground_processes({}, "%1"));
  EXPECT_EQ(asked(fake), 1u);
  for (int i = 0; i < 3; ++i) {
    auto found = session::foreground_processes({}, "%1");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->at(0).pid, static_cast<std::uint32_t>(agent));
  }
  EXPECT_EQ(asked(fake), 1u);

  kill(agent, SIGKILL);
  waitpid(agent, nullptr, 0);
  close(terminal);
  ASSERT_TRUE(session::foreground_processes({}, "%1"));
  EXPECT_EQ(asked(fake), 2u);
}

TEST(Foreground, AProcessWithoutATerminalIsAskedForEachTime) {
  panex_test::FakePanex fake;
  fake.on("process-info").says(processes(999'999));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(session::foreground_processes({}, "%1"));
  EXPECT_EQ(asked(fake), 3u);
  panex_test::FakePanex broken;
  broken.on("process-info").fails(1, "nope");
  EXPECT_FALSE(session::foreground_processes({}, "%1"));
}

}  // namespace

#include "proc.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "pane.h"

namespace panex {
namespace {

std::vector<pid_t> pids(const std::vector<proc::Process>& processes) {
  std::vector<pid_t> out;
  for (const auto& process : processes) out.push_back(process.pid);
  return out;
}

bool eventually(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

pid_t group_of(pid_t pid) { return getpgid(pid); }

TEST(PanexProc, ChildrenListsAreReadWordByWord) {
  struct Case {
    std::string_view text;
    std::vector<pid_t> pids;
  } cases[] = {
      {"", {}},
      {"12 345 ", {12, 345}},
      {"7\n", {7}},
      {"  8  9", {8, 9}},
      {"12x 13 -4 0 99999999999999999999 14", {13, 14}},
      {"abc", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(proc::pids_of(c.text), c.pids) << c.text;
}

// The pane's program starts a group of its own (a new session) holding a
// grandchild, and a child that stays in the pane's foreground group: each
// group is found among the pane's processes, and only its members.
TEST(PanexProc, AGroupIsFoundAmongThePanesOwnProcesses) {
  auto pane = Pane::start(
      {.cwd = "/",
       .argv = {"/bin/sh", "-c", "setsid /bin/sh -c 'sleep 60 & exec sleep 61' & sleep 62 & exec sleep 63"}});
  ASSERT_TRUE(pane) << pane.error().message;
  Pane& p = **pane;
  // Up once the pane's program and both children are sleeping.
  std::vector<pid_t> kids;
  ASSERT_TRUE(eventually([&] {
    auto me = proc::read(p.pid());
    kids = proc::children(p.pid());
    if (!me || me->argv != std::vector<std::string>{"sleep", "63"} || kids.size() != 2) return false;
    return std::all_of(kids.begin(), kids.end(), [](pid_t kid) {
      auto process = proc::read(kid);
      return process && process->argv.size() == 2 && process->argv[0] == "sleep" &&
             (process->argv[1] == "62" || (process->argv[1] == "61" && proc::children(kid).size() == 1));
    });
  })) << "the pane's processes never came up";
  std::sort(kids.begin(), kids.end());
  const pid_t own = group_of(p.pid());
  const auto in_own = std::find_if(kids.begin(), kids.end(), [&](pid_t kid) { return group_of(kid) == own; });
  const auto apart = std::find_if(kids.begin(), kids.end(), [&](pid_t kid) { return group_of(kid) != own; });
  ASSERT_NE(in_own, kids.end());
  ASSERT_NE(apart, kids.end());
  const pid_t grandchild = proc::children(*apart).at(0);
  const pid_t apart_group = group_of(*apart);

  std::vector<pid_t> own_members = {p.pid(), *in_own};
  std::sort(own_members.begin(), own_members.end());
  EXPECT_EQ(pids(proc::group(own, {p.pid()})), own_members);
  std::vector<pid_t> apart_members = {*apart, grandchild};
  std::sort(apart_members.begin(), apart_members.end());
  EXPECT_EQ(pids(proc::group(apart_group, {p.pid()})), apart_members);
  // The group's leader alone leads to its members too.
  EXPECT_EQ(pids(proc::group(apart_group, {})), apart_members);
  // Names and command lines come with the members.
  const auto members = proc::group(own, {p.pid()});
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].name, "sleep");
  EXPECT_EQ(members[0].cwd, "/");
  p.end(true);
  kill(-apart_group, SIGKILL);
}

// Processes that end while the pane is looked at are simply not there:
// one ended but not yet collected, one gone, and a pane whose program
// starts and ends short-lived ones all the time.
TEST(PanexProc, ProcessesThatEndWhileReadAreLeftOut) {
  const pid_t ended = fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) {
    setpgid(0, 0);  // a group of its own, which it leads
    _exit(0);
  }
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(ended), &info, WEXITED | WNOWAIT), 0);
  EXPECT_TRUE(proc::children(ended).empty());
  for (const auto& member : proc::group(ended, {ended})) EXPECT_EQ(member.pid, ended);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);  // now gone
  EXPECT_TRUE(proc::children(ended).empty());
  EXPECT_FALSE(proc::read(ended));
  EXPECT_TRUE(proc::group(ended, {ended}).empty());

  auto pane = Pane::start({.cwd = "/", .argv = {"/bin/sh", "-c", "while :; do /bin/true; done"}});
  ASSERT_TRUE(pane) << pane.error().message;
  Pane& p = **pane;
  ASSERT_TRUE(eventually([&] { return p.foreground() == p.pid(); }));
  for (int i = 0; i < 200; ++i) {
    const auto members = proc::group(p.pid(), {p.pid()});
    EXPECT_TRUE(std::any_of(members.begin(), members.end(), [&](const auto& m) { return m.pid == p.pid(); }));
    for (const auto& member : members) EXPECT_GT(member.pid, 0);
  }
  p.end(true);
}

}  // namespace
}  // namespace panex

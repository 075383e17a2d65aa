// The process table from /proc: the stat line's fields (a name may hold
// blanks and parentheses), the start as ps prints it, and this very
// process found in a pass with its parent and command.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "proc/proc.h"

namespace {

TEST(Proc, TheStatLineGivesParentGroupsAndStart) {
  const std::string tail = " S 1 100 100 0 -1 4194560 1 0 0 0 5 6 0 0 20 0 1 0 4242 1000 10";
  auto stat = proc::parse_stat("77 (a b) (c)" + tail);
  ASSERT_TRUE(stat);
  EXPECT_EQ(stat->name, "a b) (c");
  EXPECT_EQ(stat->ppid, 1u);
  EXPECT_EQ(stat->pgrp, 100);
  EXPECT_EQ(stat->tpgid, -1);
  EXPECT_EQ(stat->start_ticks, 4242u);
  for (std::string bad : {"", "77 (x", "77 (x) S", "77 (x) S one 100", "77 (x) S 1 100 100 0 -1 4194560 1 0 0 0 5 6"})
    EXPECT_FALSE(proc::parse_stat(bad)) << bad;
}

TEST(Proc, ThisProcessesStat) {
  auto self = proc::stat(static_cast<std::uint32_t>(getpid()));
  ASSERT_TRUE(self);
  EXPECT_EQ(self->ppid, static_cast<std::uint32_t>(getppid()));
  EXPECT_EQ(self->pgrp, getpgrp());
  EXPECT_FALSE(proc::stat(0));
}

TEST(Proc, StartsReadAsPsPrintsThem) {
  EXPECT_EQ(proc::lstart(0), "Thu Jan  1 00:00:00 1970");
  EXPECT_EQ(proc::lstart(1'800'000'000), "Fri Jan 15 08:00:00 2027");
}

TEST(Proc, APassFindsThisProcess) {
  auto table = proc::table();
  ASSERT_TRUE(table);
  auto self = std::ranges::find(*table, static_cast<std::uint32_t>(getpid()), &proc::Entry::pid);
  ASSERT_NE(self, table->end());
  EXPECT_EQ(self->ppid, static_cast<std::uint32_t>(getppid()));
  EXPECT_NE(self->command.find("core_tests"), std::string::npos) << self->command;
  EXPECT_EQ(proc::started(self->pid), self->started);
  EXPECT_TRUE(std::ranges::is_sorted(*table, {}, &proc::Entry::pid));
}

}  // namespace

/*
 * Checks the lock wrappers: a named value reached through a guard or a callback, a shared handle
 * whose copies lead to one value, and a bell that waits on a count of rings.
 */
#include "sync/sync.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace {

TEST(LocksNamed, GuardReachesValueUnderTheLock) {
  locks::Named<std::vector<int>> list{"list lock", std::vector<int>{1}};
  EXPECT_EQ(list.name(), "list lock");
  {
    auto in = list.lock();
    in->push_back(2);
    EXPECT_EQ((*in).size(), 2u);
  }
  EXPECT_EQ(list.with([](std::vector<int>& v) { return v.back(); }), 2);
}

TEST(LocksNamed, SerialisesWriters) {
  locks::Named<long> count{"count lock", 0L};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      // The temporary guard lives to the end of the statement, so the read, the add and the write
      // happen under one lock. Without that, increments would be lost and the sum would fall short
      // of 8 × 10000 = 80000.
      for (int i = 0; i < 10000; ++i) ++*count.lock();
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(*count.lock(), 80000);
}

}  // namespace

namespace {

TEST(LocksShared, CopiesReachOneValue) {
  auto a = locks::shared<std::string>("text lock", "x");
  auto b = a;
  *b->lock() += "y";
  EXPECT_EQ(*a->lock(), "xy");
  EXPECT_EQ(a->name(), "text lock");
}

}  // namespace

namespace {

TEST(LocksBell, AWaitEndsAtARingAfterTheCountItSaw) {
  locks::Bell bell;
  const auto before = bell.count();
  bell.ring();
  bell.wait(before);  // rung since: returns at once
  const auto seen = bell.count();
  EXPECT_EQ(seen, before + 1);
  // The ring below may come before or after this thread starts to wait. Either way the count
  // passes `seen`, so the join returns.
  std::thread waiter([&] { bell.wait(seen); });
  bell.ring();
  waiter.join();
  // A limit ends a wait that no ring ends.
  bell.wait(bell.count(), std::optional(std::chrono::milliseconds(1)));
}

}  // namespace

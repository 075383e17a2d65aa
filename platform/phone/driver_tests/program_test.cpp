// The tests' program runner starts its program whatever the test's other
// threads hold at that moment: a room, a relay and their savers run beside
// it, and a child that needed a lock one of them held would wait for good.
#include "../test_support/program.h"
#include "temp_folder.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

namespace {

using namespace PhoneTest;
using namespace std::chrono_literals;

// Held by another thread while a program starts. A forked child takes it,
// as one that allocates takes the allocator's lock; it is never let go there.
std::mutex held;
std::atomic<bool> childTakesIt{false};

void takeHeld() {
  if (childTakesIt) held.lock();
}

TEST(PhoneTestProgram, StartsWhileAnotherThreadHoldsALock) {
  static const int registered = pthread_atfork(nullptr, nullptr, takeHeld);
  ASSERT_EQ(registered, 0);
  VornSharedTest::TempFolder folder;
  std::promise<void> taken, release;
  std::thread holder([&] {
    std::lock_guard holding(held);
    taken.set_value();
    release.get_future().wait();
  });
  taken.get_future().wait();
  childTakesIt = true;
  {
    Program phone(kPhone, {}, homeIn(folder.path()));
    EXPECT_TRUE(phone.until("Not paired.", 30s)) << phone.shown();
  }
  childTakesIt = false;
  release.set_value();
  holder.join();
}

}  // namespace

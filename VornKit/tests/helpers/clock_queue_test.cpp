#include "eventually.h"
#include "vornkit/helpers/clock.h"
#include "vornshared/runtime/serial_queue.h"

#include <gtest/gtest.h>

#include <atomic>

namespace VornKitTest {
namespace {

using namespace std::chrono_literals;

TEST(VornKitSystemClock, TimersFireUntilCancelled) {
  auto clock = VornKit::systemClock();
  std::atomic<int> once = 0, repeated = 0, cancelled = 0;
  clock->after(1ms, [&] { ++once; });
  clock->after(1ms, [&] { ++cancelled; })->cancel();
  auto every = clock->every(1ms, [&] { ++repeated; });
  ASSERT_TRUE(eventually([&] { return once == 1 && repeated >= 3; }));
  every->cancel();
  int seen = repeated;
  clock->sleep(5ms);
  EXPECT_LE(repeated, seen + 1) << "at most a firing already under way";
  EXPECT_EQ(once, 1);
  EXPECT_EQ(cancelled, 0);
}

TEST(VornKitSerialQueue, RunsJobsInOrderAndMayBeLetGoFromItsOwnJob) {
  auto queue = std::make_shared<VornShared::SerialQueue>("test");
  std::vector<int> order;
  for (int i = 0; i < 5; ++i) queue->post([&order, i] { order.push_back(i); });
  EXPECT_EQ(queue->sync([&] { return order.size(); }), 5u);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_FALSE(queue->isCurrent());
  EXPECT_TRUE(queue->sync([&] { return queue->isCurrent(); }));
  // Waiting for the queue from a job of its own runs the work at once.
  EXPECT_EQ(queue->sync([&] { return queue->sync([] { return 7; }); }), 7);

  // The last owner lets go inside a job of the queue itself.
  std::atomic<bool> gone = false;
  auto* raw = queue.get();
  raw->post([owner = std::move(queue), &gone]() mutable {
    owner.reset();
    gone = true;
  });
  EXPECT_TRUE(eventually([&] { return gone.load(); }));
}

}  // namespace
}  // namespace VornKitTest

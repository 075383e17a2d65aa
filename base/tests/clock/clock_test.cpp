/*
 * Checks that the manual clock moves only as told and that the real one moves on.
 */
#include "base/clock/clock.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(ClocksManual, SleepingMovesBothClocksAtOnce) {
  clocks::Manual clock;
  auto start = clock.now();
  auto wall = clock.wall();
  clock.sleep(10min);
  clock.advance(2s);
  EXPECT_EQ(clock.now() - start, 10min + 2s);
  EXPECT_EQ(clock.wall() - wall, 10min + 2s);
  // advance() moves the time but isn't recorded as a sleep.
  ASSERT_EQ(clock.sleeps().size(), 1u);
  EXPECT_EQ(clock.sleeps()[0], 10min);
}

TEST(ClocksReal, MovesForward) {
  auto& clock = clocks::real();
  auto a = clock.now();
  clock.sleep(1ms);
  EXPECT_GE(clock.now() - a, 1ms);
}

}  // namespace

#include "base/clock/timings.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace std::chrono_literals;

TEST(ServiceTimings, MarksOnlyWhenTheVariableIsPresent) {
  clocks::Manual clock;
  setenv("VORN_TIMINGS", "", 1);
  clocks::Timings on("task start", clock);
  clock.advance(1500ms + 900us);
  testing::internal::CaptureStderr();
  on.mark("pane opened");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "vorn timing: task start pane opened at 1500 ms\n");

  unsetenv("VORN_TIMINGS");
  clocks::Timings off("task start", clock);
  testing::internal::CaptureStderr();
  off.mark("pane opened");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace

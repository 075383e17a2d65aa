/*
 * Checks the timing line on standard error, using a manual clock for exact figures.
 */
#include "base/clock/timings.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(ServiceTimings, MarksOnlyWhenTheVariableIsPresent) {
  clocks::Manual clock;
  // The variable is set but empty: being present is enough.
  clocks::Timings on("task start", clock, env::Fixed{{"VORN_TIMINGS", ""}});
  // 1500.9 ms is printed as 1500, so the fraction is cut, not rounded.
  clock.advance(1500ms + 900us);
  testing::internal::CaptureStderr();
  on.mark("pane opened");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "vorn timing: task start pane opened at 1500 ms\n");

  clocks::Timings off("task start", clock, env::Fixed{});
  testing::internal::CaptureStderr();
  off.mark("pane opened");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace

// The phone's monotonic clock: it keeps counting while the device sleeps
// (CLOCK_BOOTTIME), so a wait or deadline that spans a sleep still ends on time.
#pragma once

#include "base/clock/clock.h"

namespace VornShared {

class BootClock final : public clocks::Clock {
 public:
  clocks::Steady now() override;
  clocks::Wall wall() override;
  void sleep(clocks::Duration wait) override;
};

// One for the whole process.
BootClock& bootClock();

// A span of seconds with a fraction, as the clocks count it.
inline clocks::Duration secondsSpan(double seconds) {
  return std::chrono::duration_cast<clocks::Duration>(std::chrono::duration<double>(seconds));
}

}  // namespace VornShared

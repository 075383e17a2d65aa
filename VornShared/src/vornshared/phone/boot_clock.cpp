/*
 * Reads steady time from the boot-time clock and wall time from the system clock. A sleep is cut
 * into slices of at most 500 ms with the boot clock read again after each, so 1.2 s becomes about
 * 500, 500 and 200 ms.
 */
#include "vornshared/phone/boot_clock.h"

#include <ctime>
#include <thread>

namespace VornShared {

clocks::Steady BootClock::now() {
  timespec at{};
  clock_gettime(CLOCK_BOOTTIME, &at);
  return clocks::Steady(std::chrono::duration_cast<clocks::Steady::duration>(std::chrono::seconds(at.tv_sec) +
                                                                             std::chrono::nanoseconds(at.tv_nsec)));
}

clocks::Wall BootClock::wall() { return std::chrono::system_clock::now(); }

void BootClock::sleep(clocks::Duration wait) {
  // Measured on the boot clock itself, so a suspended device doesn't stretch it.
  for (auto until = now() + wait; now() < until;)
    std::this_thread::sleep_for(std::min<clocks::Duration>(until - now(), std::chrono::milliseconds(500)));
}

BootClock& bootClock() {
  static BootClock clock;
  return clock;
}

}  // namespace VornShared

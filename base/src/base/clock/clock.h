// The injectable clock and sleeper: every wait, period and time limit of
// the service asks one, so tests can run a ten-minute rule at once.
//
//   clocks::Clock& clock = clocks::real();       // production
//   clocks::Manual fake;                         // tests: time moves only when told
//   fake.advance(std::chrono::minutes(10));
#pragma once

#include <chrono>
#include <mutex>
#include <vector>

namespace clocks {

using Steady = std::chrono::steady_clock::time_point;
using Wall = std::chrono::system_clock::time_point;
using Duration = std::chrono::nanoseconds;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Steady now() = 0;  // monotonic, for periods and limits
  virtual Wall wall() = 0;   // calendar time, for stamps
  virtual void sleep(Duration) = 0;
};

// The system's clocks and a real sleep; one for the whole process.
Clock& real();

// A clock that stands still until advanced. Sleeping advances it by the
// slept time and returns at once; the sleeps are kept for inspection.
class Manual : public Clock {
 public:
  Manual();
  Steady now() override;
  Wall wall() override;
  void sleep(Duration d) override;
  void advance(Duration d);
  std::vector<Duration> sleeps();

 private:
  std::mutex mutex_;
  Steady steady_;
  Wall wall_;
  std::vector<Duration> sleeps_;
};

}  // namespace clocks

// Timers for the app side's timed work, on top of the base clock (the
// instant that measures intervals, the calendar date, pauses). A timer's
// callback runs on the clock's own thread; its owner posts onward to the
// queue it lives on. Everything that waits takes its clock from outside, so
// tests move time by hand and a ten-minute rule runs in microseconds.
#pragma once

#include "base/clock/clock.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace VornKit {

using Instant = clocks::Steady;
using Duration = clocks::Duration;

// Seconds as a Duration: seconds(0.5).
constexpr Duration seconds(double count) {
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(count));
}

// A scheduled callback; once cancelled it never runs again.
class Timer {
 public:
  void cancel() { cancelled_ = true; }
  bool cancelled() const { return cancelled_; }

 private:
  std::atomic<bool> cancelled_ = false;
};

// now(), wall() and sleep() come from the base clock; this adds timers.
class Clock : public clocks::Clock {
 public:
  // `fire` runs once, `delay` from now.
  std::shared_ptr<Timer> after(Duration delay, std::function<void()> fire);
  // `fire` runs every `period`, the first time one period from now, without drift.
  std::shared_ptr<Timer> every(Duration period, std::function<void()> fire);

 protected:
  // Calls `fire` at `deadline` unless `timer` was cancelled by then.
  virtual void at(Instant deadline, std::shared_ptr<Timer> timer, std::function<void()> fire) = 0;

 private:
  void repeat(Instant deadline, Duration period, std::shared_ptr<Timer> timer, std::function<void()> fire);
};

// The base's real clock, with one timer thread for the whole process.
std::shared_ptr<Clock> systemClock();

}  // namespace VornKit

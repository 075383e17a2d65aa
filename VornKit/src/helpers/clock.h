// Time for the app side's timed work: the instant that measures intervals,
// the calendar date, pauses, and timers. A timer's callback runs on the
// clock's own thread; its owner posts onward to the queue it lives on.
// Everything that waits takes its clock from outside, so tests move time by
// hand and a ten-minute rule runs in microseconds.
#pragma once

#include "client/date.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace VornKit {

using Instant = std::chrono::steady_clock::time_point;
using Duration = std::chrono::steady_clock::duration;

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

class Clock {
 public:
  virtual ~Clock() = default;

  virtual Instant now() const = 0;
  virtual VornShared::Date date() const = 0;
  // Blocks the calling thread.
  virtual void sleepFor(Duration pause) = 0;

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

// The system's clocks, with one timer thread for the whole process.
std::shared_ptr<Clock> systemClock();

}  // namespace VornKit

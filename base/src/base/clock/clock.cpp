/*
 * Gives the process one clock backed by the system, and tests one that moves only when called. The
 * manual clock keeps its steady time, its wall time and the list of sleeps under one mutex, so
 * each call sees or makes a whole step.
 */
#include "base/clock/clock.h"

#include <thread>

namespace clocks {
namespace {

class Real : public Clock {
 public:
  Steady now() override { return std::chrono::steady_clock::now(); }
  Wall wall() override { return std::chrono::system_clock::now(); }
  void sleep(Duration d) override { std::this_thread::sleep_for(d); }
};

}  // namespace

Clock& real() {
  // Never destroyed: threads may still sleep on it while the process ends.
  static Real* clock = new Real;
  return *clock;
}

// A fixed, recognisable starting point: 2024-01-01T00:00:00Z.
Manual::Manual() : steady_(Duration(0)), wall_(std::chrono::seconds(1704067200)) {}

Steady Manual::now() {
  std::lock_guard<std::mutex> hold(mutex_);
  return steady_;
}

Wall Manual::wall() {
  std::lock_guard<std::mutex> hold(mutex_);
  return wall_;
}

void Manual::sleep(Duration d) {
  std::lock_guard<std::mutex> hold(mutex_);
  sleeps_.push_back(d);
  steady_ += d;
  // The cast is needed where the system clock ticks coarser than nanoseconds; there a fraction of
  // a tick is cut off.
  wall_ += std::chrono::duration_cast<Wall::duration>(d);
}

void Manual::advance(Duration d) {
  std::lock_guard<std::mutex> hold(mutex_);
  steady_ += d;
  wall_ += std::chrono::duration_cast<Wall::duration>(d);
}

std::vector<Duration> Manual::sleeps() {
  std::lock_guard<std::mutex> hold(mutex_);
  return sleeps_;
}

}  // namespace clocks

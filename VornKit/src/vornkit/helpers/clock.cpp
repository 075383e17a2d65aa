/*
 * Runs callbacks at set moments on one background thread. after() and every() turn delays into
 * deadlines and hand them to at(), which files them in a map ordered by deadline; serve() sleeps
 * until the earliest, takes it out and runs it. The mutex guards the map, and cancellation is read
 * from the shared Timer when the deadline comes.
 */
#include "vornkit/helpers/clock.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace VornKit {

std::shared_ptr<Timer> Clock::after(Duration delay, std::function<void()> fire) {
  auto timer = std::make_shared<Timer>();
  at(now() + delay, timer, std::move(fire));
  return timer;
}

std::shared_ptr<Timer> Clock::every(Duration period, std::function<void()> fire) {
  auto timer = std::make_shared<Timer>();
  repeat(now() + period, period, timer, std::move(fire));
  return timer;
}

// Each deadline is counted from the last deadline, not from when the callback ended: with a period
// of 10 due at 100, a callback that takes 3 is still followed at 110. The check after fire() lets
// a callback end its own repetition.
void Clock::repeat(Instant deadline, Duration period, std::shared_ptr<Timer> timer, std::function<void()> fire) {
  at(deadline, timer, [this, deadline, period, timer, fire = std::move(fire)] {
    fire();
    if (!timer->cancelled()) repeat(deadline + period, period, timer, fire);
  });
}

namespace {

class SystemClock final : public Clock {
 public:
  SystemClock() {
    std::thread([this] { serve(); }).detach();
  }

  Instant now() override { return clocks::real().now(); }
  clocks::Wall wall() override { return clocks::real().wall(); }
  void sleep(Duration pause) override { clocks::real().sleep(pause); }

 protected:
  void at(Instant deadline, std::shared_ptr<Timer> timer, std::function<void()> fire) override {
    bool first = false;
    {
      std::lock_guard lock(mutex_);
      first = due_.empty() || deadline < due_.begin()->first;
      due_.emplace(deadline, std::pair{std::move(timer), std::move(fire)});
    }
    // The thread wakes only when it must wait less: a timer behind the
    // first is found when the first is through.
    if (first) changed_.notify_one();
  }

 private:
  void serve() {
    std::unique_lock lock(mutex_);
    while (true) {
      if (due_.empty()) {
        changed_.wait(lock);
        continue;
      }
      auto first = due_.begin();
      if (first->first > now()) {
        changed_.wait_until(lock, first->first);
        continue;
      }
      auto [timer, fire] = std::move(first->second);
      due_.erase(first);
      // Unlocked while the callback runs, since a repeating one calls at(), which takes the same
      // mutex.
      lock.unlock();
      if (!timer->cancelled()) fire();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::multimap<Instant, std::pair<std::shared_ptr<Timer>, std::function<void()>>> due_;
};

}  // namespace

std::shared_ptr<Clock> systemClock() {
  // Never destroyed: its thread serves timers until the process ends.
  static auto* clock = new SystemClock;
  return {clock, [](Clock*) {}};
}

}  // namespace VornKit

// A clock that moves only when the test moves it. Timers fire, in deadline
// order, while advance() passes their deadlines; sleep() moves the clock
// too, so code that pauses runs without waiting.
#pragma once

#include "vornkit/helpers/clock.h"

#include <map>
#include <mutex>

namespace VornKitTest {

class FakeClock final : public VornKit::Clock {
 public:
  VornKit::Instant now() override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  clocks::Wall wall() override {
    std::lock_guard lock(mutex_);
    return start_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(now_ - VornKit::Instant{});
  }
  void sleep(VornKit::Duration pause) override { advance(pause); }

  void advance(VornKit::Duration by) {
    std::unique_lock lock(mutex_);
    auto until = now_ + by;
    while (!due_.empty() && due_.begin()->first <= until) {
      auto first = due_.begin();
      now_ = std::max(now_, first->first);
      auto [timer, fire] = std::move(first->second);
      due_.erase(first);
      lock.unlock();
      if (!timer->cancelled()) {
        fire();
        ++fired_;
      }
      lock.lock();
    }
    now_ = std::max(now_, until);
  }
  void advance(double seconds) { advance(VornKit::seconds(seconds)); }

  // Timers that fired, each firing of a repeating one counted.
  std::size_t fired() const {
    std::lock_guard lock(mutex_);
    return fired_;
  }

  // Timers not yet fired nor cancelled.
  std::size_t pending() const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const auto& [deadline, entry] : due_) count += entry.first->cancelled() ? 0 : 1;
    return count;
  }

 protected:
  void at(VornKit::Instant deadline, std::shared_ptr<VornKit::Timer> timer, std::function<void()> fire) override {
    std::lock_guard lock(mutex_);
    due_.emplace(deadline, std::pair{std::move(timer), std::move(fire)});
  }

 private:
  mutable std::mutex mutex_;
  VornKit::Instant now_{std::chrono::hours(1)};
  std::size_t fired_ = 0;
  clocks::Wall start_ = clocks::Wall{} + std::chrono::hours(24 * 365 * 56);
  std::multimap<VornKit::Instant, std::pair<std::shared_ptr<VornKit::Timer>, std::function<void()>>> due_;
};

}  // namespace VornKitTest

// Shared state behind a named lock: the value, its mutex and the name by
// which logs and failures refer to it ("inbox lock", "talk lock"...).
//
//   locks::Named<Inbox> inbox{"inbox lock", Inbox{}};
//   { auto in = inbox.lock(); in->add(entry); }      // guard reaches the value
//   size_t n = inbox.with([](Inbox& in) { return in.size(); });
//
// Shared between threads by reference counting:
//   locks::Shared<Inbox> inbox = locks::shared<Inbox>("inbox lock");
//
// A loop that acts on a value's changes sleeps on a bell its owner rings
// (under the owner's lock, so ringing never blocks long) instead of
// looking again and again:
//   auto seen = bell.count(); act(); bell.wait(seen);
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace locks {

template <class T>
class Named {
 public:
  class Guard {
   public:
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

   private:
    friend class Named;
    Guard(std::mutex& m, T& v) : lock_(m), value_(&v) {}
    std::unique_lock<std::mutex> lock_;
    T* value_;
  };

  template <class... Args>
  explicit Named(std::string_view name, Args&&... args) : name_(name), value_(std::forward<Args>(args)...) {}

  Named(const Named&) = delete;
  Named& operator=(const Named&) = delete;

  Guard lock() { return Guard(mutex_, value_); }

  // Runs `f` on the value under the lock and returns its result.
  template <class F>
  decltype(auto) with(F&& f) {
    std::lock_guard<std::mutex> hold(mutex_);
    return std::forward<F>(f)(value_);
  }

  std::string_view name() const { return name_; }

 private:
  std::string name_;
  std::mutex mutex_;
  T value_;
};

template <class T>
using Shared = std::shared_ptr<Named<T>>;

// A count of changes, waited on by whoever acts on them.
class Bell {
 public:
  void ring() {
    {
      std::lock_guard hold(mutex_);
      ++count_;
    }
    rung_.notify_all();
  }
  std::uint64_t count() {
    std::lock_guard hold(mutex_);
    return count_;
  }
  // Until a ring after `seen`.
  void wait(std::uint64_t seen) {
    std::unique_lock hold(mutex_);
    rung_.wait(hold, [&] { return count_ != seen; });
  }
  // Until a ring after `seen`, or for `limit` when one is given.
  template <class Duration>
  void wait(std::uint64_t seen, std::optional<Duration> limit) {
    if (!limit) return wait(seen);
    std::unique_lock hold(mutex_);
    rung_.wait_for(hold, *limit, [&] { return count_ != seen; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable rung_;
  std::uint64_t count_ = 0;
};

template <class T, class... Args>
Shared<T> shared(std::string_view name, Args&&... args) {
  return std::make_shared<Named<T>>(name, std::forward<Args>(args)...);
}

}  // namespace locks

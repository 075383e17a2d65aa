// The app's main (interface) thread as a serial executor. Observable state
// (AppModel and its kin) is touched only from work this queue runs. The app
// executable drives it with run(); tests drive a queue of their own by hand.
// There is no global instance: objects that post to it are given one.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace VornShared {

class MainQueue {
 public:
  // Any thread; the work runs later, in posting order, on the queue's thread.
  void post(std::function<void()> work);

  // Runs work as it arrives until stop() is called (from any thread).
  void run();
  void stop();

  // True on the thread that is running the queue right now.
  bool isCurrent() const;

 protected:
  // Runs the first queued work, if any, with the lock released meanwhile.
  bool runOne(std::unique_lock<std::mutex>& lock);

  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::function<void()>> work_;
  std::thread::id runner_;
  bool stopped_ = false;
};

}  // namespace VornShared

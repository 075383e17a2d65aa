#include "vornshared/runtime/main_queue.h"

namespace VornShared {

// Woken under the lock: once it is released the runner may run the work,
// and that work may end the queue's owner and the queue with it.
void MainQueue::post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  work_.push_back(std::move(work));
  arrived_.notify_one();
}

bool MainQueue::runOne(std::unique_lock<std::mutex>& lock) {
  if (work_.empty()) return false;
  auto work = std::move(work_.front());
  work_.pop_front();
  lock.unlock();
  work();
  lock.lock();
  return true;
}

void MainQueue::run() {
  std::unique_lock lock(mutex_);
  runner_ = std::this_thread::get_id();
  stopped_ = false;
  while (true) {
    arrived_.wait(lock, [&] { return stopped_ || !work_.empty(); });
    if (stopped_) break;
    runOne(lock);
  }
  runner_ = {};
}

void MainQueue::stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  arrived_.notify_all();
}

bool MainQueue::isCurrent() const {
  std::lock_guard lock(mutex_);
  return runner_ == std::this_thread::get_id();
}

}  // namespace VornShared

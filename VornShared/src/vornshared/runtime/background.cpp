/*
 * Runs jobs, taken in queue order, on a fixed set of worker threads that share one queue and an
 * ending flag under a single mutex.
 */
#include "vornshared/runtime/background.h"

namespace VornShared {

Background::Background(std::size_t threads) {
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { serve(); });
}

Background::~Background() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  arrived_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void Background::run(std::function<void()> job) {
  if (threads_.empty()) {
    job();
    return;
  }
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  arrived_.notify_one();
}

void Background::serve() {
  std::unique_lock lock(mutex_);
  while (true) {
    arrived_.wait(lock, [&] { return ending_ || !jobs_.empty(); });
    // Tests the queue rather than ending_, so a worker leaves only when no queued job remains,
    // even during destruction.
    if (jobs_.empty()) return;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    // Released during the job so that other workers can take jobs and the job itself may call
    // run().
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace VornShared

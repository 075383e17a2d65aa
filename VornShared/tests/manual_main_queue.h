// The main queue as tests drive it: by hand, running what was posted when
// the test drains it.
#pragma once

#include "vornshared/runtime/main_queue.h"

#include <cstddef>
#include <mutex>
#include <thread>

namespace VornSharedTest {

class ManualMainQueue : public VornShared::MainQueue {
 public:
  // Runs queued work, including work posted while draining, until the queue
  // is empty; returns how many ran.
  std::size_t drain() {
    std::unique_lock lock(mutex_);
    auto outer = runner_;
    runner_ = std::this_thread::get_id();
    std::size_t ran = 0;
    while (runOne(lock)) ++ran;
    runner_ = outer;
    return ran;
  }
};

}  // namespace VornSharedTest

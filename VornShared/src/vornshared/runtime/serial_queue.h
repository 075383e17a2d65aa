// A serial queue with a thread of its own: jobs run one at a time, in the
// order they were posted. Objects that keep all their state on one queue
// (the core supervisor, the Mac room) post their work here and read their state back
// through sync().
#pragma once

#include "vornshared/runtime/main_queue.h"

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>

namespace VornShared {

class SerialQueue {
 public:
  explicit SerialQueue(std::string label);
  // Jobs still queued are dropped.
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  const std::string& label() const { return label_; }
  void post(std::function<void()> work) { jobs_->post(std::move(work)); }
  bool isCurrent() const { return jobs_->isCurrent(); }

  // Runs `work` on the queue after what is queued and waits for its result;
  // called from the queue itself it runs `work` at once, as waiting for the
  // queue there would never end.
  template <class Work>
  std::invoke_result_t<Work&> sync(Work work) {
    if (isCurrent()) return work();
    std::packaged_task<std::invoke_result_t<Work&>()> task(std::move(work));
    auto result = task.get_future();
    post([&task] { task(); });
    return result.get();
  }

 private:
  std::string label_;
  // Shared with the thread, which may outlive the queue when the last owner
  // lets go from inside one of its jobs.
  std::shared_ptr<MainQueue> jobs_ = std::make_shared<MainQueue>();
  std::thread thread_;
};

}  // namespace VornShared

#include "vornshared/runtime/serial_queue.h"

namespace VornShared {

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)) {
  thread_ = std::thread([jobs = jobs_] { jobs->run(); });
  // Once the thread runs, stop() can no longer be undone by run() starting late.
  sync([] {});
}

SerialQueue::~SerialQueue() {
  jobs_->stop();
  if (thread_.get_id() == std::this_thread::get_id())
    thread_.detach();
  else
    thread_.join();
}

}  // namespace VornShared

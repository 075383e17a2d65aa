// Test support: objects that outlive the test that made them, for threads
// a test leaves running that may still use one after its fixture is gone.
// A list that lasts as long as the process holds each, so none is freed
// under such a thread, nor reported as leaked.
#pragma once

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace forever {

template <typename T, typename... Args>
T& make(Args&&... args) {
  static std::mutex mutex;
  static auto* held = new std::vector<std::shared_ptr<void>>;
  auto made = std::make_shared<T>(std::forward<Args>(args)...);
  std::lock_guard lock(mutex);
  held->push_back(made);
  return *made;
}

}  // namespace forever

// Waiting for what another thread or program does (a child ending, a state
// reported from the supervisor's queue): checks every millisecond until
// `within` has passed.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace VornKitTest {

inline bool eventually(const std::function<bool()>& done,
                       std::chrono::steady_clock::duration within = std::chrono::seconds(10)) {
  auto deadline = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

}  // namespace VornKitTest

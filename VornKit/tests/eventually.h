// Waiting for what another thread does (a child ending, a state reported
// from the supervisor's queue): checks every millisecond, ten seconds at most.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace VornKitTest {

inline bool eventually(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

}  // namespace VornKitTest

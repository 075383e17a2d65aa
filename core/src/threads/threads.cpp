/*
 * Runs work on detached threads; the catch covers only creating one, so an exception escaping
 * `body` reaches std::terminate.
 */
#include "threads/threads.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace threads {

void spawn(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& e) {
    fmt::print(stderr, "failed to spawn thread: {}\n", e.what());
    std::abort();
  }
}

}  // namespace threads

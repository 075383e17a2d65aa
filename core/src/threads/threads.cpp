#include "threads/threads.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

namespace threads {
namespace {

// The system's refusal, or none when the thread runs.
std::optional<std::string> start(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
    return std::nullopt;
  } catch (const std::system_error& e) {
    return e.what();
  }
}

}  // namespace

void spawn(std::function<void()> body) {
  if (auto refused = start(std::move(body))) {
    fmt::print(stderr, "failed to spawn thread: {}\n", *refused);
    std::abort();
  }
}

bool try_spawn(std::function<void()> body) { return !start(std::move(body)); }

}  // namespace threads

// Where the app side's blocking work runs. Every operation of these
// libraries that waits (a service call, a file, the network) is a plain
// blocking function; code on the main queue runs it here and gets the
// result back on the main queue:
//
//   background.run([client] { return client->call<Setup>("setup.status"); },
//                  main, [this](auto setup) { ... on the main queue ... });
//
// A pool made with 0 threads runs each job at once on the caller's thread,
// so tests stay deterministic: run, then drain the main queue.
#pragma once

#include "vornshared/runtime/main_queue.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace VornShared {

class Background {
 public:
  explicit Background(std::size_t threads);
  ~Background();  // runs what is queued, then joins
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  void run(std::function<void()> job);

  template <class Work, class Done>
  void run(Work work, MainQueue& main, Done done) {
    run([work = std::move(work), &main, done = std::move(done)]() mutable {
      auto result = std::make_shared<std::invoke_result_t<Work&>>(work());
      main.post([done = std::move(done), result]() mutable { done(std::move(*result)); });
    });
  }

 private:
  void serve();

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  bool ending_ = false;
};

}  // namespace VornShared

// One-time key pairs made ahead of the seals that use them: a pool of a
// few fresh pairs that one background thread keeps full, so a seal's
// scalar multiplication for its one-time key is off its path. Each pair
// is handed out once and wiped when its seal is done with it; an empty
// pool makes the pair on the spot, as does a pool whose thread couldn't
// start.
//
// Thread rule: any thread may take; the pool's lock is held only to move
// a pair in or out, never while a pair is made. The thread starts with the
// first take (a program that never seals has none) and is stopped and
// joined when the pool goes; the process's pool is stopped at exit. A
// forked child starts with a new, empty process pool without a thread
// and never sees the parent's pairs.
//
//   auto pair = hpke::Pool::process().take();   // Result<Ephemeral>
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "common/hpke.h"

namespace hpke {

class Pool {
 public:
  // Starts the refill thread running `body`; none when it can't.
  using Start = std::function<std::optional<std::thread>(std::function<void()> body)>;
  static std::optional<std::thread> start_thread(std::function<void()> body);

  explicit Pool(size_t capacity = 8, Start start = start_thread);
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // A fresh pair nobody else is given: the oldest waiting, else one made now.
  Result<Ephemeral> take();
  // How many pairs wait.
  size_t ready() const;
  // The thread stopped and joined, the waiting pairs wiped; later takes
  // make their pairs on the spot.
  void stop();

  // The process's pool, made on first use.
  static Pool& process();

 private:
  void refill();
  static void before_fork();
  static void after_fork_in_parent();
  static void after_fork_in_child();

  const size_t capacity_;
  const Start start_;
  mutable std::mutex lock_;
  std::condition_variable wanted_;
  std::deque<Ephemeral> ready_;
  bool started_ = false;
  bool stopping_ = false;
  std::unique_ptr<std::thread> thread_;
};

}  // namespace hpke

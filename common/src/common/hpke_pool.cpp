#include "common/hpke_pool.h"

#include <openssl/crypto.h>
#include <pthread.h>

#include <atomic>
#include <system_error>
#include <utility>

namespace hpke {

namespace {

// The process's pool; a forked child puts a new one in its place.
constinit std::atomic<Pool*> current{nullptr};

// Stops the process's pool at exit. Made after OpenSSL registered its own
// cleanup at exit, so it runs first, while OpenSSL can still free keys.
struct StopAtExit {
  ~StopAtExit() {
    if (Pool* pool = current.load()) pool->stop();
  }
};

}  // namespace

std::optional<std::thread> Pool::start_thread(std::function<void()> body) {
  try {
    return std::thread(std::move(body));
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

Pool::Pool(size_t capacity, Start start) : capacity_(capacity), start_(std::move(start)) {}

Pool::~Pool() { stop(); }

Result<Ephemeral> Pool::take() {
  {
    std::lock_guard hold(lock_);
    if (!started_ && !stopping_) {
      started_ = true;
      if (auto thread = start_([this] { refill(); })) thread_ = std::make_unique<std::thread>(std::move(*thread));
    }
    if (!ready_.empty()) {
      Ephemeral pair = std::move(ready_.front());
      ready_.pop_front();
      wanted_.notify_one();
      return pair;
    }
  }
  return fresh_ephemeral();
}

size_t Pool::ready() const {
  std::lock_guard hold(lock_);
  return ready_.size();
}

void Pool::stop() {
  std::unique_ptr<std::thread> thread;
  {
    std::lock_guard hold(lock_);
    stopping_ = true;
    ready_.clear();
    thread = std::move(thread_);
  }
  wanted_.notify_all();
  if (thread && thread->joinable()) thread->join();
}

void Pool::refill() {
  std::unique_lock hold(lock_);
  for (;;) {
    wanted_.wait(hold, [this] { return stopping_ || ready_.size() < capacity_; });
    if (stopping_) return;
    hold.unlock();
    auto made = fresh_ephemeral();
    hold.lock();
    // Without random bytes the pool stays empty and each seal's own try
    // reports the failure.
    if (!made || stopping_) return;
    ready_.push_back(std::move(*made));
  }
}

Pool& Pool::process() {
  static Pool* const first = [] {
    OPENSSL_init_crypto(0, nullptr);
    auto* pool = new Pool();
    current.store(pool);
    pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child);
    return pool;
  }();
  static StopAtExit stop_at_exit;
  (void)first;
  return *current.load();
}

// The pool is held across the fork, so the child's copy is in no one's
// middle of a change.
void Pool::before_fork() { current.load()->lock_.lock(); }

void Pool::after_fork_in_parent() { current.load()->lock_.unlock(); }

// The parent's pairs are the parent's: wiped here, never handed out. The
// old pool is left as it is (its thread runs only in the parent, and its
// condition may count that thread as a waiter); the child gets a new one
// that starts no thread, as a child of a threaded parent shouldn't, and
// makes each pair on the spot.
void Pool::after_fork_in_child() {
  Pool* parent = current.load();
  parent->ready_.clear();
  (void)parent->thread_.release();
  parent->lock_.unlock();
  current.store(new Pool(parent->capacity_, [](std::function<void()>) { return std::optional<std::thread>(); }));
}

}  // namespace hpke

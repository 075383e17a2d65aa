/*
 * Reads the secret from standard input on its own thread and holds it for the connection threads
 * to compare. The pointer goes from null to one string at most once and stays until the holder is
 * destroyed, so readers need no lock. The mutex guards only the flag that says a secret is still
 * coming, and settling wakes the requests waiting on it.
 */
#include "service/secret.h"

#include <openssl/crypto.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/env/env.h"
#include "service/server.h"
#include "threads/threads.h"
#include "base/utf8/utf8.h"

namespace service {
namespace {

// The first line of standard input (read through an 8192-byte buffer),
// or none after a read error, at once at the end, or when not UTF-8.
std::optional<std::string> first_line() {
  std::string line;
  char buf[8192];
  for (;;) {
    ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    line.append(buf, static_cast<size_t>(n));
    // Only the new chunk needs searching, since a line feed in an earlier one would have ended the
    // loop.
    if (std::memchr(buf, '\n', static_cast<size_t>(n)) != nullptr) break;
  }
  if (line.empty()) return std::nullopt;
  // Keeps the line feed and drops what follows: "ab\ncd" has it at index 2, so 3 bytes stay.
  line.resize(std::min(line.size(), line.find('\n') + 1));
  if (!utf8::valid(line)) return std::nullopt;
  return line;
}

void discard_until_end() {
  char buf[64];
  for (;;) {
    ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
  }
}

}  // namespace

Secret::~Secret() { delete value_.load(std::memory_order_acquire); }

void Secret::expect() {
  std::lock_guard<std::mutex> hold(pending_lock_);
  pending_ = !is_set();
}

bool Secret::set(std::string value) {
  auto* fresh = new std::string(std::move(value));
  const std::string* none = nullptr;
  // Of two racing callers, one replaces the null; the other frees its own string and returns
  // false.
  bool taken = value_.compare_exchange_strong(none, fresh, std::memory_order_acq_rel);
  if (!taken) delete fresh;
  // Comes after the value is in place, so a woken `matches` finds it.
  settle();
  return taken;
}

void Secret::settle() {
  {
    std::lock_guard<std::mutex> hold(pending_lock_);
    pending_ = false;
  }
  pending_changed_.notify_all();
}

bool Secret::is_set() const { return value_.load(std::memory_order_acquire) != nullptr; }

bool Secret::matches(std::string_view offered, std::chrono::milliseconds patience) const {
  if (!is_set()) {
    std::unique_lock<std::mutex> hold(pending_lock_);
    pending_changed_.wait_for(hold, patience, [&] { return !pending_; });
  }
  // Loaded after the wait, and still null when the reading failed or the patience ran out. Sizes
  // are compared first because CRYPTO_memcmp reads the same length from both.
  const std::string* held = value_.load(std::memory_order_acquire);
  if (held == nullptr || held->size() != offered.size()) return false;
  return CRYPTO_memcmp(held->data(), offered.data(), offered.size()) == 0;
}

std::optional<std::string> secret_from_line(std::string_view line) {
  std::string_view trimmed = utf8::trim(line);
  if (trimmed.size() < 32) return std::nullopt;
  return std::string(trimmed);
}

std::shared_ptr<Secret> app_secret() {
  auto secret = std::make_shared<Secret>();
  if (env::process().get("VORN_EXIT_WITH_APP") != "1") return secret;
  // Must precede the thread: if the thread settled first without a secret, the flag would stay up
  // and requests would wait out their whole patience.
  secret->expect();
  threads::spawn([secret] {
    if (auto line = first_line())
      if (auto value = secret_from_line(*line)) secret->set(std::move(*value));
    secret->settle();
    // Blocks for as long as the app keeps its end open, which makes the end of input the signal to
    // quit.
    discard_until_end();
    quit();
  });
  return secret;
}

}  // namespace service

// The app secret: handed over once on standard input by the app that
// started the service, then required on every request. Set once, read
// from any thread without a lock, compared in constant time. The app
// writes its secret and calls at once, so while the line is still being
// read a request waits a little for it instead of being refused.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace service {

class Secret {
 public:
  Secret() = default;
  ~Secret();
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;

  // A secret is on its way: `matches` waits for it until `settle`.
  void expect();
  // Takes the value unless one is set already; false then.
  bool set(std::string value);
  // No secret is on its way any more, whether one came or not.
  void settle();
  bool is_set() const;
  // True when a secret is held and `offered` equals it byte for byte.
  // While one is expected and not yet read, waits up to `patience` for it.
  bool matches(std::string_view offered, std::chrono::milliseconds patience = std::chrono::seconds(3)) const;

 private:
  // Set once, freed with the holder: every reader shares the holder.
  std::atomic<const std::string*> value_{nullptr};
  // The wait for a secret still being read: "secret lock".
  mutable std::mutex pending_lock_;
  mutable std::condition_variable pending_changed_;
  bool pending_ = false;
};

// The secret a first line of standard input gives: the line trimmed, when
// at least 32 bytes remain.
std::optional<std::string> secret_from_line(std::string_view line);

// Makes the empty holder; with VORN_EXIT_WITH_APP exactly "1", starts the
// thread that reads the secret from standard input and ends the service
// when standard input ends.
std::shared_ptr<Secret> app_secret();

}  // namespace service

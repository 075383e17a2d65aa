// The app secret: handed over once on standard input by the app that
// started the service, then required on every request. Set once, read
// from any thread without a lock, compared in constant time.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace service {

class Secret {
 public:
  Secret() = default;
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;

  // Takes the value unless one is set already; false then.
  bool set(std::string value);
  bool is_set() const;
  // True when a secret is held and `offered` equals it byte for byte.
  bool matches(std::string_view offered) const;

 private:
  // Never freed: a reader may hold it while the process ends.
  std::atomic<const std::string*> value_{nullptr};
};

// The secret a first line of standard input gives: the line trimmed, when
// at least 32 bytes remain.
std::optional<std::string> secret_from_line(std::string_view line);

// Makes the empty holder; with VORN_EXIT_WITH_APP exactly "1", starts the
// thread that reads the secret from standard input and ends the service
// when standard input ends.
std::shared_ptr<Secret> app_secret();

}  // namespace service

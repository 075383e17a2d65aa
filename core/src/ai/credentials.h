// Where the AI service's bearer credential comes from. The client asks for
// one when its cache is empty or expired, and drops it after a 401.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "ai/unanswered.h"
#include "base/clock/clock.h"
#include "common/secret_store.h"

namespace ai {

struct Credential {
  std::string bearer;  // a secret: never logged or shown
  clocks::Steady expires;
};

class Credentials {
 public:
  virtual ~Credentials() = default;
  // A fresh credential, or the kind of failure that stops the call.
  virtual std::expected<Credential, Unanswered> obtain(clocks::Steady now) = 0;
};

// The keychain item "dev.panex.wendle" + profile suffix / "ai-service",
// read again after ten minutes. No item: `Refused`, nothing is sent.
class Keychain final : public Credentials {
 public:
  explicit Keychain(std::shared_ptr<secret_store::Store> store);
  // The standard file store.
  static std::shared_ptr<Keychain> standard();

  std::expected<Credential, Unanswered> obtain(clocks::Steady now) override;

 private:
  std::shared_ptr<secret_store::Store> store_;
};

// The keychain item's service name.
std::string keychain_service();
inline constexpr const char* kKeychainAccount = "ai-service";

}  // namespace ai

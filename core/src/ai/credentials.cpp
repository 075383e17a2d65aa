/*
 * Reads the bearer from a secret store and stamps it with an expiry counted from the caller's
 * time.
 */
#include "ai/credentials.h"

#include "common/profile.h"

namespace ai {

namespace {
// A replaced item can go unnoticed this long, unless a 401 drops the cached copy earlier.
constexpr auto kValidFor = std::chrono::minutes(10);
}

std::string keychain_service() { return "dev.panex.wendle" + profile::suffix(); }

Keychain::Keychain(std::shared_ptr<secret_store::Store> store) : store_(std::move(store)) {}

std::shared_ptr<Keychain> Keychain::standard() {
  return std::make_shared<Keychain>(std::make_shared<secret_store::FileStore>(secret_store::FileStore::standard()));
}

std::expected<Credential, Unanswered> Keychain::obtain(clocks::Steady now) {
  auto item = store_->get(keychain_service(), kKeychainAccount);
  // A failed read, a missing item and an empty one all end alike.
  if (!item || !*item || (*item)->empty()) return std::unexpected(Unanswered::Refused);
  return Credential{**item, now + kValidFor};
}

}  // namespace ai

/*
 * Carries out each call by opening the file store for the environment, passing on the service name
 * and the account, and turning the store's failure text into a KeyStoreError with one fixed
 * status. A KeychainStore holds no secrets itself, just its service name and a pointer to the
 * environment, which must therefore outlive it.
 */
#include "vornshared/keychain/keychain_store.h"

#include "common/hex.h"
#include "common/secret_store.h"
#include "vornshared/runtime/random.h"
#include "vornshared/words/localized.h"

namespace VornShared {
namespace {

// The keychain's status for a failure of the file system beneath it.
constexpr std::int32_t errSecIO = -36;

// Read anew each time, so the store follows the environment as it is now.
secret_store::FileStore backing(const env::Env& env) { return secret_store::FileStore::standard(env); }

KeyStoreError failed(std::string message) { return {KeyStoreError::keychain{errSecIO, std::move(message)}}; }

}  // namespace

std::string KeyStoreError::errorDescription() const {
  // The variant has a single alternative, so this get cannot miss; with a second one it could
  // throw.
  const auto& failure = std::get<keychain>(value);
  // A failure without a message reads "Keychain error -36: unknown" before translation.
  std::string message = failure.message.empty() ? "unknown" : failure.message;
  return L("Keychain error %d: %@", {failure.status, message});
}

KeychainStore KeychainStore::forTests(const env::Env& env) {
  return KeychainStore("app.vorn.test." + hex::encode(std::span<const std::uint8_t>(randomBytes(8))), env);
}

std::expected<std::optional<std::string>, KeyStoreError> KeychainStore::read(std::string_view account) {
  auto secret = backing(*env_).get(service_, account);
  if (!secret) return std::unexpected(failed(secret.error()));
  // Success with an empty optional means there is no such item; only the outer expected reports
  // failure.
  return std::move(*secret);
}

std::expected<void, KeyStoreError> KeychainStore::write(std::string_view bytes, std::string_view account) {
  if (auto done = backing(*env_).set(service_, account, bytes); !done) return std::unexpected(failed(done.error()));
  return {};
}

std::expected<void, KeyStoreError> KeychainStore::delete_(std::string_view account) {
  if (auto done = backing(*env_).remove(service_, account); !done) return std::unexpected(failed(done.error()));
  return {};
}

std::vector<std::string> KeychainStore::accounts() const { return backing(*env_).accounts(service_); }

void KeychainStore::removeAll() const {
  auto store = backing(*env_);
  // The accounts are listed once, before the first removal, and a failed removal doesn't stop the
  // loop.
  for (const auto& account : store.accounts(service_)) (void)store.remove(service_, account);
}

}  // namespace VornShared

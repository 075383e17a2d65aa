/*
 * Keeps secrets by service name and account in a file store, behind a keychain-like interface.
 * Each operation opens the store through backing() and passes service_ along, so stores with
 * different service names share no entries. Failures come back as KeyStoreError values.
 */
#include "runtime/keychain_store.h"

#include "client/core_client.h"
#include "common/secret_store.h"
#include "relay/relay_random.h"
#include "words/localized.h"

namespace VornShared {
namespace {

// The keychain's status for a failure of the file system beneath it.
constexpr std::int32_t errSecIO = -36;

// Read anew each time, so the store follows the environment as it is now.
secret_store::FileStore backing() { return secret_store::FileStore::standard(); }

// Every store failure gets the same status, so only the message tells one from another.
KeyStoreError failed(std::string message) { return {KeyStoreError::keychain{errSecIO, std::move(message)}}; }

}  // namespace

std::string KeyStoreError::errorDescription() const {
  const auto& failure = std::get<keychain>(value);
  std::string message = failure.message.empty() ? "unknown" : failure.message;
  return L("Keychain error %d: %@", {failure.status, message});
}

// A profile gets its own entries: "dev" gives the service name "app.vorn.relay-dev", and no
// profile gives "app.vorn.relay".
KeychainStore KeychainStore::macApp(const std::optional<std::string>& profile) {
  return KeychainStore(Profile::named("app.vorn.relay", profile));
}

KeychainStore KeychainStore::forTests() { return KeychainStore("app.vorn.test." + RelayRandom::hex(8)); }

// An empty optional from the store is passed on as a success, so callers must check both layers.
std::expected<std::optional<std::string>, KeyStoreError> KeychainStore::read(std::string_view account) {
  auto secret = backing().get(service_, account);
  if (!secret) return std::unexpected(failed(secret.error()));
  return std::move(*secret);
}

std::expected<void, KeyStoreError> KeychainStore::write(std::string_view bytes, std::string_view account) {
  if (auto done = backing().set(service_, account, bytes); !done) return std::unexpected(failed(done.error()));
  return {};
}

std::expected<void, KeyStoreError> KeychainStore::delete_(std::string_view account) {
  if (auto done = backing().remove(service_, account); !done) return std::unexpected(failed(done.error()));
  return {};
}

std::vector<std::string> KeychainStore::accounts() const { return backing().accounts(service_); }

// A failed removal is ignored, so the remaining accounts are still tried.
void KeychainStore::removeAll() const {
  auto store = backing();
  for (const auto& account : store.accounts(service_)) (void)store.remove(service_, account);
}

}  // namespace VornShared

// The app side's small secrets (the Mac room's saved state, a phone's
// pairing and signing key), each named by an account under one service
// name per store. Callers are handed a SecretStore; KeychainStore is the
// keychain's generic passwords, stood in for on this platform by the file
// store of common/secret_store.h (owner-only folder and files, written
// atomically). Absence is never an error: a missing item reads as none.
// What the relay keeps here, and in which form, is the relay's
// (relay/relay_secrets.h).
//
//   KeychainStore store("app.vorn.relay", env);
//   store.write(bytes, "room");
//   auto back = store.read("room");  // none when never written
#pragma once

#include "base/env/env.h"
#include "vornshared/codable/reply_decode.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace VornShared {

struct KeyStoreError {
  // The keychain's status code and the system's message for it.
  struct keychain {
    std::int32_t status = 0;
    std::string message;
    bool operator==(const keychain&) const = default;
  };

  std::variant<keychain> value;

  // "Keychain error -36: …" in the person's language.
  std::string errorDescription() const;
  bool operator==(const KeyStoreError&) const = default;
};

// What a value kept as JSON passes up: the store's failure or the decoder's.
using SecretJSONError = std::variant<KeyStoreError, DecodeError>;

class SecretStore {
 public:
  virtual ~SecretStore() = default;

  // The secret's bytes; none when there is no such item.
  virtual std::expected<std::optional<std::string>, KeyStoreError> read(std::string_view account) = 0;
  // Creates the item or replaces its bytes.
  virtual std::expected<void, KeyStoreError> write(std::string_view bytes, std::string_view account) = 0;
  // Deleting an item that isn't there succeeds.
  virtual std::expected<void, KeyStoreError> delete_(std::string_view account) = 0;
};

class KeychainStore final : public SecretStore {
 public:
  // Items live under the data folder of `env` (common/secret_store.h), as it is at each call.
  explicit KeychainStore(std::string service, const env::Env& env = env::process())
      : service_(std::move(service)), env_(&env) {}

  // A store of its own: "app.vorn.test." and 16 random hexadecimal
  // characters, new at each call, so that no two share an item.
  static KeychainStore forTests(const env::Env& env);

  const std::string& service() const { return service_; }

  std::expected<std::optional<std::string>, KeyStoreError> read(std::string_view account) override;
  std::expected<void, KeyStoreError> write(std::string_view bytes, std::string_view account) override;
  std::expected<void, KeyStoreError> delete_(std::string_view account) override;

  // The accounts of this store's items, sorted; empty when they can't be listed.
  std::vector<std::string> accounts() const;
  // Deletes every item of this store, passing over those that can't be deleted.
  void removeAll() const;

 private:
  std::string service_;
  const env::Env* env_;
};

}  // namespace VornShared

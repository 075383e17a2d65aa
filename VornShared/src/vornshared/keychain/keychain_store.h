// The app side's small secrets (the Mac room's saved state, a phone's
// pairing and signing key), each named by an account under one service
// name per store. Callers are handed a SecretStore; KeychainStore is the
// keychain's generic passwords, stood in for on this platform by the file
// store of common/secret_store.h (owner-only folder and files, written
// atomically). Absence is never an error: a missing item reads as none.
//
//   KeychainStore store = KeychainStore::macApp(Profile::current());
//   store.saveJSON(saved, "room");
//   auto back = store.loadJSON<Saved>("room");  // none when never saved
#pragma once

#include "base/env/env.h"
#include "vornshared/codable/reply_decode.h"
#include "vornshared/relay/relay_json.h"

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

// What saveJSON and loadJSON pass up: the store's failure or the decoder's.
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

  // `value` in the relay's JSON form (keys in lower case with underscores, sorted).
  template <class T>
  std::expected<void, SecretJSONError> saveJSON(const T& value, std::string_view account) {
    if (auto written = write(RelayJSON::encode(value), account); !written)
      return std::unexpected(SecretJSONError(written.error()));
    return {};
  }

  // None when there is no item; bytes that don't decode into T fail with the decoder's error.
  template <class T>
  std::expected<std::optional<T>, SecretJSONError> loadJSON(std::string_view account) {
    auto bytes = read(account);
    if (!bytes) return std::unexpected(SecretJSONError(bytes.error()));
    if (!*bytes) return std::optional<T>();
    auto parsed = Json::parse(**bytes, nullptr, false);
    if (parsed.is_discarded()) return std::unexpected(SecretJSONError(DecodeError{"", "isn't JSON"}));
    auto decoded = decode<T>(parsed);
    if (!decoded) return std::unexpected(SecretJSONError(decoded.error()));
    return std::optional<T>(std::move(*decoded));
  }
};

class KeychainStore final : public SecretStore {
 public:
  // Items live under the data folder of `env` (common/secret_store.h), as it is at each call.
  explicit KeychainStore(std::string service, const env::Env& env = env::process())
      : service_(std::move(service)), env_(&env) {}

  // The Mac app's relay items: "app.vorn.relay", then "-" and the profile when one is given.
  static KeychainStore macApp(const std::optional<std::string>& profile);
  // A store of its own: "app.vorn.test." and 16 random hexadecimal characters.
  static KeychainStore forTests(const env::Env& env);

  const std::string& service() const { return service_; }

  std::expected<std::optional<std::string>, KeyStoreError> read(std::string_view account) override;
  std::expected<void, KeyStoreError> write(std::string_view bytes, std::string_view account) override;
  std::expected<void, KeyStoreError> delete_(std::string_view account) override;

  // The accounts of this store's items, sorted; empty when they can't be listed.
  std::vector<std::string> accounts() const;
  // Deletes every item of this store, passing over those that can't be deleted.
  void removeAll() const;

  bool operator==(const KeychainStore&) const = default;

 private:
  std::string service_;
  const env::Env* env_;
};

}  // namespace VornShared

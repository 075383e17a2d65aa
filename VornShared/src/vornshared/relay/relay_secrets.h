// The relay's items in the keychain: the Mac app's store of them, and a
// value kept there in the relay's JSON form (keys in lower case with
// underscores, sorted), read back through the replies' decoder. Absence is
// never an error: a missing item reads as none.
//
//   KeychainStore store = RelaySecrets::macApp(Profile::current());
//   RelaySecrets::saveJSON(store, saved, "room");
//   auto back = RelaySecrets::loadJSON<Saved>(store, "room");  // none when never saved
#pragma once

#include "vornshared/codable/reply_decode.h"
#include "vornshared/keychain/keychain_store.h"
#include "vornshared/relay/relay_json.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace VornShared::RelaySecrets {

// The Mac app's relay items: "app.vorn.relay", then "-" and the profile when one is given.
KeychainStore macApp(const std::optional<std::string>& profile);

// `value` in the relay's JSON form.
template <class T>
std::expected<void, SecretJSONError> saveJSON(SecretStore& store, const T& value, std::string_view account) {
  if (auto written = store.write(RelayJSON::encode(value), account); !written)
    return std::unexpected(SecretJSONError(written.error()));
  return {};
}

// None when there is no item; bytes that don't decode into T fail with the decoder's error.
template <class T>
std::expected<std::optional<T>, SecretJSONError> loadJSON(SecretStore& store, std::string_view account) {
  auto bytes = store.read(account);
  if (!bytes) return std::unexpected(SecretJSONError(bytes.error()));
  if (!*bytes) return std::optional<T>();
  auto parsed = Json::parse(**bytes, nullptr, false);
  if (parsed.is_discarded()) return std::unexpected(SecretJSONError(DecodeError{"", "isn't JSON"}));
  auto decoded = decode<T>(parsed);
  if (!decoded) return std::unexpected(SecretJSONError(decoded.error()));
  return std::optional<T>(std::move(*decoded));
}

}  // namespace VornShared::RelaySecrets

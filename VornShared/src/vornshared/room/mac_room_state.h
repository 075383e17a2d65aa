// What the Mac room keeps across restarts: its relay room (id, owner
// secret, X25519 key), the last message number it used, its paired phones
// and the rooms it moved away from. One JSON document in the relay's form
// (keys in lower case with underscores, sorted, bytes as standard base64),
// kept under the secret-store account "room".
//
//   auto state = MacRoomState::load(store);   // none when no room was saved
//   state->seq += 1; state->save(store);
#pragma once

#include "common/hpke.h"
#include "vornshared/codable/reply_decode.h"
#include "vornshared/keychain/keychain_store.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VornShared {

struct MacRoomDevice {
  std::string id;
  std::string name;
  hpke::Key hpkeKey{};     // the phone's X25519 public key: every message to it is sealed for this
  std::string signingKey;  // the phone's P-256 public key as it sent it (SEC1)
  std::string tokenHash;   // RelayHash of the device token; the token itself is not kept
  std::optional<std::string> pushToken;
  std::uint64_t lastSeq = 0;  // the highest message number taken from the phone
  std::int64_t pairedAt = 0;
  std::int64_t lastSeen = 0;  // only rises
  bool operator==(const MacRoomDevice&) const = default;
};

// A room the Mac moved away from, kept until every phone that stayed has
// shown up in the new one or `until` has come.
struct MacRoomRetired {
  std::string room;
  std::string ownerSecret;
  std::int64_t until = 0;
  std::optional<hpke::Key> key;  // without it no rekey goes through that room
  std::optional<std::vector<std::string>> waiting;
  bool operator==(const MacRoomRetired&) const = default;
};

struct MacRoomState {
  static constexpr std::string_view account = "room";

  std::string room;                    // 32 lower-case hexadecimal characters
  std::string ownerSecret;             // 64 lower-case hexadecimal characters
  hpke::Key key{};                     // the room's X25519 private key
  std::uint64_t seq = 0;               // the last message number the Mac used
  std::vector<MacRoomDevice> devices;  // in the order they were added
  std::vector<MacRoomRetired> retired;

  // A new room: fresh id, owner secret and key, nothing paired.
  static MacRoomState fresh();

  std::string json() const;
  // Every member is required but a device's push token and a retired
  // room's key and waiting list; keys must be 32 bytes.
  static std::expected<MacRoomState, DecodeError> read(std::string_view json);
  // None when the store has no room.
  static std::expected<std::optional<MacRoomState>, SecretJSONError> load(SecretStore& store);
  std::expected<void, KeyStoreError> save(SecretStore& store) const;
  bool operator==(const MacRoomState&) const = default;
};

}  // namespace VornShared

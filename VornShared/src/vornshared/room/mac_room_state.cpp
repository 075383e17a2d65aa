/*
 * Turns the Mac room's state into one JSON text and back, and loads or saves it through the secret
 * store. The wire structs mirror the state with keys and bytes as base64 texts, and their
 * json_record functions name the members of the document. json() copies the state into the wire
 * form and encodes it; read() goes the other way and checks each key while converting. One bad
 * part fails the whole read, so a caller gets a complete state or an error. load() and save() use
 * the same account, so what one writes the other finds.
 */
#include "vornshared/room/mac_room_state.h"

#include "base/json/encode.h"
#include "base/json/read.h"
#include "common/base64.h"
#include "vornshared/relay/relay_json.h"
#include "vornshared/relay/relay_random.h"
#include "vornshared/relay/sealing.h"
#include "vornshared/runtime/random.h"

#include <algorithm>

namespace VornShared {
namespace {

// The records as they are written: bytes as base64 texts.
struct DeviceWire {
  std::string id;
  std::string name;
  std::string hpkeKey;
  std::string signingKey;
  std::string tokenHash;
  std::optional<std::string> pushToken;
  std::uint64_t lastSeq = 0;
  std::int64_t pairedAt = 0;
  std::int64_t lastSeen = 0;
};

struct RetiredWire {
  std::string room;
  std::string ownerSecret;
  std::int64_t until = 0;
  // May be missing, unlike the keys of the state and its devices.
  std::optional<std::string> key;
  std::optional<std::vector<std::string>> waiting;
};

// Both lists have to be present in the document even when empty, since json_record marks them as
// required.
struct StateWire {
  std::string room;
  std::string ownerSecret;
  std::string key;
  std::uint64_t seq = 0;
  std::vector<DeviceWire> devices;
  std::vector<RetiredWire> retired;
};

// The pointer only picks the overload by type and isn't read. The texts are the names in the saved
// document: renaming one makes rooms saved earlier unreadable, and so does adding a required
// member.
auto json_record(const DeviceWire*) {
  using D = DeviceWire;
  return json::record("Device", json::required("id", &D::id), json::required("name", &D::name),
                      json::required("hpke_key", &D::hpkeKey), json::required("signing_key", &D::signingKey),
                      json::required("token_hash", &D::tokenHash), json::field("push_token", &D::pushToken),
                      json::required("last_seq", &D::lastSeq), json::required("paired_at", &D::pairedAt),
                      json::required("last_seen", &D::lastSeen));
}
auto json_record(const RetiredWire*) {
  using R = RetiredWire;
  return json::record("Retired", json::required("room", &R::room), json::required("owner_secret", &R::ownerSecret),
                      json::required("until", &R::until), json::field("key", &R::key),
                      json::field("waiting", &R::waiting));
}
auto json_record(const StateWire*) {
  using S = StateWire;
  return json::record("State", json::required("room", &S::room), json::required("owner_secret", &S::ownerSecret),
                      json::required("key", &S::key), json::required("seq", &S::seq),
                      json::required("devices", &S::devices), json::required("retired", &S::retired));
}

using Sealing::keyOf;
using Sealing::keyText;

std::unexpected<DecodeError> bad(std::string path, std::string why) {
  return std::unexpected(DecodeError{std::move(path), std::move(why)});
}

}  // namespace

// The number starts at 0, meaning none was used yet, and both lists are empty.
MacRoomState MacRoomState::fresh() {
  MacRoomState state;
  state.room = RelayRandom::hex(16);
  state.ownerSecret = RelayRandom::hex(32);
  // Asks for exactly as many random bytes as the key holds, so the copy below fills it completely
  // and can't run past its end.
  auto bytes = randomBytes(state.key.size());
  std::copy(bytes.begin(), bytes.end(), state.key.begin());
  return state;
}

// The wire records are filled by position, so the order here must follow the order of their
// members. The signing key goes through plain base64, as it is a string of bytes and not a
// fixed-size key.
std::string MacRoomState::json() const {
  StateWire wire{room, ownerSecret, keyText(key), seq, {}, {}};
  for (const auto& d : devices)
    wire.devices.push_back({d.id, d.name, keyText(d.hpkeKey), base64::encode(d.signingKey), d.tokenHash, d.pushToken,
                            d.lastSeq, d.pairedAt, d.lastSeen});
  for (const auto& r : retired)
    wire.retired.push_back({r.room, r.ownerSecret, r.until,
                            r.key ? std::optional<std::string>(keyText(*r.key)) : std::nullopt, r.waiting});
  return RelayJSON::written(json::encode(wire));
}

// Parses, reads the keys, decodes the wire form and then converts the keys, stopping at the first
// failure. A document that names a member twice is refused, not settled in favour of one of them.
std::expected<MacRoomState, DecodeError> MacRoomState::read(std::string_view json) {
  auto parsed = json::parse(json, json::Duplicates::refuse);
  if (!parsed) return bad("", std::move(parsed.error()));
  auto object = RelayJSON::readKeys(*parsed);
  if (!object) return std::unexpected(std::move(object.error()));
  auto wire = decode<StateWire>(*object);
  if (!wire) return std::unexpected(std::move(wire.error()));
  auto key = keyOf(wire->key);
  if (!key) return bad("key", "isn't 32 bytes in base64");
  MacRoomState state{std::move(wire->room), std::move(wire->ownerSecret), *key, wire->seq, {}, {}};
  // Both keys are checked before anything is moved out of the record. One unreadable device
  // refuses the document, so a phone isn't silently lost from the list.
  for (auto& d : wire->devices) {
    auto hpkeKey = keyOf(d.hpkeKey);
    auto signingKey = base64::decode(d.signingKey);
    if (!hpkeKey) return bad("devices.hpkeKey", "isn't 32 bytes in base64");
    if (!signingKey) return bad("devices.signingKey", "isn't base64");
    state.devices.push_back({std::move(d.id), std::move(d.name), *hpkeKey, std::move(*signingKey),
                             std::move(d.tokenHash), std::move(d.pushToken), d.lastSeq, d.pairedAt, d.lastSeen});
  }
  for (auto& r : wire->retired) {
    std::optional<hpke::Key> retiredKey;
    // No key at all is fine and stays empty; a key that is present but doesn't decode is an error.
    if (r.key && !(retiredKey = keyOf(*r.key))) return bad("retired.key", "isn't 32 bytes in base64");
    state.retired.push_back({std::move(r.room), std::move(r.ownerSecret), r.until, retiredKey, std::move(r.waiting)});
  }
  return state;
}

// Three outcomes to keep apart: an error when the store fails or the text can't be read, an empty
// optional when nothing was saved, and the state. Treating an error like the empty case would
// start a new room and lose the pairings.
std::expected<std::optional<MacRoomState>, SecretJSONError> MacRoomState::load(SecretStore& store) {
  auto bytes = store.read(account);
  if (!bytes) return std::unexpected(SecretJSONError(bytes.error()));
  if (!*bytes) return std::optional<MacRoomState>();
  auto state = read(**bytes);
  if (!state) return std::unexpected(SecretJSONError(state.error()));
  return std::optional<MacRoomState>(std::move(*state));
}

// Writes the whole state each time, not just what changed.
std::expected<void, KeyStoreError> MacRoomState::save(SecretStore& store) const { return store.write(json(), account); }

}  // namespace VornShared

// The phone's member of a room: what it keeps in its secret store (its
// pairing, the key of a pairing under way, its signing key) and how its
// notification side opens a sealed push notice with that pairing alone.
//
//   auto state = PhoneSession::State::load(store);          // none when not paired
//   auto notice = PhoneSession::openNotice(payload, store);  // none on every failure
#pragma once

#include "client/reply_decode.h"
#include "common/hpke.h"
#include "relay/push_notice.h"
#include "runtime/keychain_store.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace VornShared {

class PhoneSession {
 public:
  // The phone app's stores: its Mac's, and a second session's that holds a
  // cloud machine's pairing. The library never opens them by name.
  static constexpr std::string_view keychainService = "dev.vorn.phone";
  static constexpr std::string_view cloudKeychainService = "dev.vorn.phone.cloud";
  static constexpr std::string_view account = "pairing";
  static constexpr std::string_view pairingKeyAccount = "pairing-key";
  static constexpr std::string_view signingKeyAccount = "signing-key";

  // The saved pairing, in the relay's JSON form, keys as 32 raw bytes in
  // standard base64.
  struct State {
    std::string room;
    hpke::Key macKey{};  // the peer's X25519 public key
    std::optional<std::string> macName;
    std::string deviceId;
    std::string token;  // presented to the relay on connecting
    std::string relay;  // the relay's base URL
    hpke::Key key{};    // the phone's X25519 private key for this room
    std::uint64_t seq = 0;     // the last the phone sent
    std::uint64_t macSeq = 0;  // the highest accepted from the peer

    std::string json() const;
    static std::expected<State, DecodeError> read(std::string_view json);
    // None when the store has no pairing; bytes that don't read fail with the decoder's error.
    static std::expected<std::optional<State>, SecretJSONError> load(SecretStore& store);
    std::expected<void, KeyStoreError> save(SecretStore& store) const;
    bool operator==(const State&) const = default;
  };

  // The new key of a pairing under way, kept under "pairing-key" while it
  // lasts; the item goes with the guard, whichever way the pairing ends.
  class PairingKey {
   public:
    static std::expected<PairingKey, KeyStoreError> keep(SecretStore& store, const hpke::Key& key);
    PairingKey(PairingKey&& other) noexcept : store_(other.store_) { other.store_ = nullptr; }
    PairingKey& operator=(PairingKey&&) = delete;
    ~PairingKey();

   private:
    explicit PairingKey(SecretStore& store) : store_(&store) {}
    SecretStore* store_;
  };

  // Removes the key a pairing cut short (the app ended mid-way) left
  // behind; true when there was one.
  static std::expected<bool, KeyStoreError> dropLeftPairingKey(SecretStore& store);

  // The notice sealed in a push payload (the envelope's keys among the
  // push service's own), opened with the pairing in `store`: only one
  // addressed to this pairing's device from its peer, sealed by that
  // peer, opens. Changes nothing and never logs the payload.
  static std::optional<PushNotice> openNotice(const Json& payload, SecretStore& store);
};

}  // namespace VornShared

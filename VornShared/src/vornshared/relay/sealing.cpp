/*
 * Seals messages or raw bytes into envelopes and opens them again with HPKE. Both directions build
 * the associated data from the envelope's header with the same function, and both take the
 * caller's own key pair from a small process-wide cache guarded by a mutex. The message versions
 * only add the JSON step around the byte versions, so the encryption itself lives in sealBytes and
 * openBytes.
 */
#include "vornshared/relay/sealing.h"

#include "common/base64.h"
#include "common/relay_labels.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <array>
#include <mutex>

namespace VornShared::Sealing {

namespace {

// The own key pairs used lately, each read once: sealing to and opening
// from the same peers again keeps OpenSSL's reading of the key and the
// agreements the pair keeps (`hpke::Own`), a scalar multiplication or two
// less per envelope. Found by the private key, compared in constant time;
// a key is wiped when its slot is taken by another.
class OwnPairs {
 public:
  // Returns a copy of the pair for this private key, deriving the public key on a miss; none when
  // it can't be derived.
  std::optional<hpke::Own> of(const hpke::Key& privateKey) {
    {
      // The lock ends with this block, so other threads aren't held up while the public key is
      // derived. Two threads missing on the same key may therefore each fill a slot, which costs a
      // slot but gives both a valid pair.
      std::lock_guard hold(lock_);
      for (const auto& slot : slots_)
        if (slot.own && CRYPTO_memcmp(slot.key.data(), privateKey.data(), privateKey.size()) == 0) return slot.own;
    }
    auto publicKey = hpke::public_of(privateKey);
    if (!publicKey) return std::nullopt;
    hpke::Own own{privateKey, *publicKey};
    std::lock_guard hold(lock_);
    // Slots are replaced in turn, whatever was found last: with 8 slots, the ninth insertion takes
    // slot 0 again.
    Slot& slot = slots_[next_];
    next_ = (next_ + 1) % slots_.size();
    OPENSSL_cleanse(slot.key.data(), slot.key.size());
    slot.key = privateKey;
    slot.own = own;
    return own;
  }

 private:
  struct Slot {
    hpke::Key key{};
    std::optional<hpke::Own> own;
  };
  std::mutex lock_;
  std::array<Slot, 8> slots_;
  size_t next_ = 0;
};

// Never destroyed: a thread may still seal while the program exits.
OwnPairs& ownPairs() {
  static OwnPairs* const pairs = new OwnPairs;
  return *pairs;
}

}  // namespace

// Must give the same bytes when sealing and opening: a changed room, recipient or ttl makes the
// open fail.
std::string aad(const Envelope& envelope) {
  return relay_labels::associated_data(envelope.v, envelope.room, envelope.from, envelope.to, envelope.id,
                                       envelope.ttlS);
}

std::expected<Envelope, hpke::Error> sealBytes(std::string_view plaintext, std::string_view room, std::string_view from,
                                               std::string_view to, std::uint64_t ttlS, std::string_view id,
                                               const hpke::Key& recipient, const hpke::Key* sender,
                                               const std::optional<hpke::Key>& ephemeral) {
  // The body stays empty until the end; the associated data covers only the header fields, which
  // are all set here.
  Envelope envelope{1, std::string(room), std::string(from), std::string(to), std::string(id), ttlS, {}};
  std::optional<hpke::Own> own;
  // Without a sender the pair stays empty and a null pointer goes to hpke::seal, which leaves the
  // envelope unauthenticated.
  if (sender && !(own = ownPairs().of(*sender))) return std::unexpected(hpke::Error::unusable_key);
  auto sealed = hpke::seal(recipient, own ? &*own : nullptr, relay_labels::info, aad(envelope), plaintext, ephemeral);
  if (!sealed) return std::unexpected(sealed.error());
  envelope.body = {base64::encode(sealed->enc), base64::encode(sealed->ct)};
  return envelope;
}

std::expected<Envelope, hpke::Error> seal(const RelayMessage& message, std::string_view room, std::string_view from,
                                          std::string_view to, std::uint64_t ttlS, std::string_view id,
                                          const hpke::Key& recipient, const hpke::Key* sender) {
  return sealBytes(message.json(), room, from, to, ttlS, id, recipient, sender);
}

// Text that isn't base64 gives badBase64; a wrong length, an unusable key and a failed decryption
// all give cantOpen.
std::expected<std::string, Failure> openBytes(const Envelope& envelope, const hpke::Key& key, const hpke::Key* sender) {
  auto encBytes = base64::decode(envelope.body.enc);
  if (!encBytes) return std::unexpected(Failure::badBase64);
  auto ct = base64::decode(envelope.body.ct);
  if (!ct) return std::unexpected(Failure::badBase64);
  hpke::Key enc{};
  // The copy below writes into a fixed-size array, so the length has to match first.
  if (encBytes->size() != enc.size()) return std::unexpected(Failure::cantOpen);
  std::copy(encBytes->begin(), encBytes->end(), enc.begin());
  auto own = ownPairs().of(key);
  if (!own) return std::unexpected(Failure::cantOpen);
  auto plain = hpke::open(enc, *own, sender, relay_labels::info, aad(envelope), *ct);
  if (!plain) return std::unexpected(Failure::cantOpen);
  return std::move(*plain);
}

std::expected<RelayMessage, OpenError> open(const Envelope& envelope, const hpke::Key& key, const hpke::Key* sender) {
  auto bytes = openBytes(envelope, key, sender);
  if (!bytes) return std::unexpected(bytes.error());
  auto message = RelayMessage::from(*bytes);
  // Here the envelope did open but its content didn't read, so the caller gets a MessageError
  // instead of a Failure.
  if (!message) return std::unexpected(std::move(message.error()));
  return std::move(*message);
}

std::string keyText(const hpke::Key& key) { return base64::encode(std::span<const uint8_t>(key)); }

// The length check comes before the copy into the fixed-size key; 31 or 33 decoded bytes give
// none.
std::optional<hpke::Key> keyOf(std::string_view text) {
  auto bytes = base64::decode(text);
  hpke::Key key{};
  if (!bytes || bytes->size() != key.size()) return std::nullopt;
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

}  // namespace VornShared::Sealing

/*
 * Turns relay messages into sealed envelopes and back, with HPKE for the encryption and base64 for
 * the parts carried in JSON. seal and open handle whole RelayMessage values on top of sealBytes
 * and openBytes, which take any bytes. Both directions compute the associated data from the
 * envelope's header with aad(), so they must agree on it exactly.
 */
#include "relay/sealing.h"

#include "common/base64.h"
#include "common/relay_labels.h"

#include <algorithm>

namespace VornShared::Sealing {

// Binds the header to the ciphertext: if the ttl, an address or another field here changes after
// sealing, opening fails.
std::string aad(const Envelope& envelope) {
  return relay_labels::associated_data(envelope.v, envelope.room, envelope.from, envelope.to, envelope.id,
                                       envelope.ttlS);
}

std::expected<Envelope, hpke::Error> sealBytes(std::string_view plaintext, std::string_view room, std::string_view from,
                                               std::string_view to, std::uint64_t ttlS, std::string_view id,
                                               const hpke::Key& recipient, const hpke::Key* sender,
                                               const std::optional<hpke::Key>& ephemeral) {
  // The header is complete before sealing because aad() reads it; the body is filled in afterwards
  // and isn't part of that data.
  Envelope envelope{1, std::string(room), std::string(from), std::string(to), std::string(id), ttlS, {}};
  std::optional<hpke::Key> senderPublic;
  // A null sender is allowed and skips this. A given private key must yield a public one, or
  // nothing is sealed.
  if (sender && !(senderPublic = hpke::public_of(*sender))) return std::unexpected(hpke::Error::unusable_key);
  std::optional<hpke::Own> own;
  if (sender) own.emplace(hpke::Own{*sender, *senderPublic});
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

std::expected<std::string, Failure> openBytes(const Envelope& envelope, const hpke::Key& key, const hpke::Key* sender) {
  auto encBytes = base64::decode(envelope.body.enc);
  // badBase64 means the text couldn't be decoded; every later failure is cantOpen, whether from
  // the size, the key or the decryption.
  if (!encBytes) return std::unexpected(Failure::badBase64);
  auto ct = base64::decode(envelope.body.ct);
  if (!ct) return std::unexpected(Failure::badBase64);
  hpke::Key enc{};
  // Checked before the copy, which would otherwise run past the fixed array or leave part of it
  // zero.
  if (encBytes->size() != enc.size()) return std::unexpected(Failure::cantOpen);
  std::copy(encBytes->begin(), encBytes->end(), enc.begin());
  auto keyPublic = hpke::public_of(key);
  if (!keyPublic) return std::unexpected(Failure::cantOpen);
  auto plain = hpke::open(enc, hpke::Own{key, *keyPublic}, sender, relay_labels::info, aad(envelope), *ct);
  if (!plain) return std::unexpected(Failure::cantOpen);
  return std::move(*plain);
}

// The error holds either a Failure from opening or a MessageError, when the bytes opened but
// aren't a valid message.
std::expected<RelayMessage, OpenError> open(const Envelope& envelope, const hpke::Key& key, const hpke::Key* sender) {
  auto bytes = openBytes(envelope, key, sender);
  if (!bytes) return std::unexpected(bytes.error());
  auto message = RelayMessage::from(*bytes);
  if (!message) return std::unexpected(std::move(message.error()));
  return std::move(*message);
}

// The inverse of keyOf: 32 bytes become 44 characters of base64.
std::string keyText(const hpke::Key& key) { return base64::encode(std::span<const uint8_t>(key)); }

std::optional<hpke::Key> keyOf(std::string_view text) {
  auto bytes = base64::decode(text);
  hpke::Key key{};
  if (!bytes || bytes->size() != key.size()) return std::nullopt;
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

}  // namespace VornShared::Sealing

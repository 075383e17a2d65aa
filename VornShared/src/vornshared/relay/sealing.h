// Envelopes: a relay message encrypted to the receiving member's X25519 key
// with HPKE single-shot (authenticated when the sender's key is given),
// its plain header bound as associated data, so the relay can route it but
// neither read it nor change its header unnoticed. The same suite, label,
// associated data and encodings as the service (common/hpke.h,
// common/relay_labels.h), so either side opens what the other sealed.
// The last few own key pairs used are kept read, with their agreements
// with the peers they met, so a member sealing to and opening from the
// same peers pays for its own key once. Any thread may call these.
//
//   auto envelope = Sealing::seal(message, room, "mac", "d1", 60, RelayRandom::hex(16), phoneKey, &macPrivate);
//   auto message = Sealing::open(*envelope, phonePrivate, &macPublic);
#pragma once

#include "common/hpke.h"
#include "vornshared/relay/relay_message.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace VornShared::Sealing {

enum class Failure { badBase64, cantOpen };

// Why an envelope didn't open into a message.
using OpenError = std::variant<Failure, MessageError>;

// The header's associated data: "v1", room, from, to, id, ttl, NUL between.
std::string aad(const Envelope& envelope);

std::expected<Envelope, hpke::Error> seal(const RelayMessage& message, std::string_view room, std::string_view from,
                                          std::string_view to, std::uint64_t ttlS, std::string_view id,
                                          const hpke::Key& recipient, const hpke::Key* sender = nullptr);
// Seals bytes as they are; `ephemeral` fixes the one-time key (tests).
std::expected<Envelope, hpke::Error> sealBytes(std::string_view plaintext, std::string_view room, std::string_view from,
                                               std::string_view to, std::uint64_t ttlS, std::string_view id,
                                               const hpke::Key& recipient, const hpke::Key* sender,
                                               const std::optional<hpke::Key>& ephemeral = std::nullopt);

// An X25519 key as the relay's records write it: standard base64 of its 32 bytes.
std::string keyText(const hpke::Key& key);
// None for anything but 32 bytes in base64.
std::optional<hpke::Key> keyOf(std::string_view text);

std::expected<std::string, Failure> openBytes(const Envelope& envelope, const hpke::Key& key,
                                              const hpke::Key* sender = nullptr);
std::expected<RelayMessage, OpenError> open(const Envelope& envelope, const hpke::Key& key,
                                            const hpke::Key* sender = nullptr);

}  // namespace VornShared::Sealing

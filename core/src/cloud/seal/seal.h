// Sealed relay envelopes: what members of a relay room say to each other
// travels through the relay sealed, the relay seeing only the room, the
// two addresses, an identifier and a keep time, all bound to the
// ciphertext. This module owns the X25519 key pair every member holds, the
// envelope and its JSON form, sealing and opening envelopes and other blobs
// with HPKE (common/hpke.h, base mode without a sender key pair, auth mode
// with one), and the small shared helpers of the cloud code: random
// hexadecimal, SHA-256 in hexadecimal, base64 reading and the check of a
// phone's P-256 signature. No state, no locks: any thread may call any of
// it at any time. A failing random source fails the operation that needed
// it (`NoRandom`); nothing falls back to weaker bytes.
//
//   auto keys = cloud::seal::KeyPair::from_private_b64(stored);
//   auto envelope = cloud::seal::seal(plaintext, room, "mac", "d1", 600, device_key, &*keys);
//   nlohmann::json wire = json::encode(*envelope);            // keys in byte order
//   auto read = json::read<cloud::seal::Envelope>(text);      // missing or twice: refused
//   auto plain = cloud::seal::open(*read, device_keys, room_public);
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/json.h"
#include "common/hpke.h"

namespace cloud::seal {

using PublicKey = std::array<uint8_t, 32>;

enum class SealError {
  BadKey,     // "not an X25519 key"
  BadBase64,  // "not base64"
  CantOpen,   // "it doesn't open with this key"
  NoRandom,   // "the system gave no random bytes"
};
std::string_view to_string(SealError error);

template <class T>
using Result = std::expected<T, SealError>;

// An X25519 key pair; its private half is overwritten with zeros when the
// pair goes (copies included). It keeps OpenSSL's key object for its
// seals and opens, shared by its copies.
class KeyPair {
 public:
  // 32 bytes of the system's random source through HPKE's DeriveKeyPair.
  static Result<KeyPair> generate();
  // Standard base64 (white space around it trimmed) of the 32 private bytes.
  static Result<KeyPair> from_private_b64(std::string_view text);

  KeyPair(const KeyPair&) = default;
  KeyPair& operator=(const KeyPair&) = default;
  ~KeyPair();

  const std::array<uint8_t, 32>& private_key() const { return private_; }
  const PublicKey& public_key() const { return public_; }
  const hpke::Own& own() const { return own_; }
  // The text forms, standard base64 with padding.
  std::string private_b64() const;
  std::string public_b64() const;

 private:
  KeyPair(const std::array<uint8_t, 32>& private_key, const PublicKey& public_key);
  std::array<uint8_t, 32> private_{};
  PublicKey public_{};
  hpke::Own own_;
};

// A public key's text: standard base64 with padding or, failing that, the
// URL-safe form without padding (trailing "=" dropped); white space around
// it trimmed. `BadBase64`, or `BadKey` when it isn't 32 bytes.
Result<PublicKey> public_key(std::string_view text);

// The sealed content: base64 of the encapsulated key and of the AEAD
// output with its tag.
struct Sealed {
  std::string enc;
  std::string ct;
  bool operator==(const Sealed&) const = default;
};

struct Envelope {
  uint32_t v = 1;
  std::string room;
  std::string from;
  std::string to;
  std::string id;  // 32 lower-case hexadecimal characters, new for every envelope
  uint64_t ttl_s = 0;
  Sealed body;
  bool operator==(const Envelope&) const = default;
};

inline auto json_record(const Sealed*) {
  return json::record("Sealed", json::required("enc", &Sealed::enc), json::required("ct", &Sealed::ct));
}
inline auto json_record(const Envelope*) {
  return json::record("Envelope", json::required("v", &Envelope::v), json::required("room", &Envelope::room),
                      json::required("from", &Envelope::from), json::required("to", &Envelope::to),
                      json::required("id", &Envelope::id), json::required("ttl_s", &Envelope::ttl_s),
                      json::required("body", &Envelope::body));
}

// The envelope's header as the bytes bound to its ciphertext.
std::string associated_data(const Envelope& envelope);

// Seals `plaintext` to `recipient` in a new envelope (version 1, a fresh
// id) under the relay's info label; in auth mode when `sender` is given.
Result<Envelope> seal(std::string_view plaintext, std::string_view room, std::string_view from, std::string_view to,
                      uint64_t ttl_s, const PublicKey& recipient, const KeyPair* sender = nullptr);
// The plaintext of `envelope`, in auth mode when `sender` is given. Only
// the seal is checked: addresses, version and keep time are the caller's.
Result<std::string> open(const Envelope& envelope, const KeyPair& receiver,
                         const std::optional<PublicKey>& sender = std::nullopt);

Result<Sealed> seal_blob(std::string_view info, std::string_view aad, std::string_view plaintext,
                         const PublicKey& recipient, const KeyPair* sender = nullptr);
// Checks in this order: `enc` and `ct` are base64 (`BadBase64`), `enc` is
// 32 bytes, the receiver's context sets up and the AEAD opens (`CantOpen`).
Result<std::string> open_blob(std::string_view info, std::string_view aad, std::string_view enc, std::string_view ct,
                              const KeyPair& receiver, const std::optional<PublicKey>& sender = std::nullopt);

// The bytes of a standard base64 text with padding, white space around it
// trimmed.
Result<std::string> unb64(std::string_view text);
// 2n lower-case hexadecimal characters of n random bytes.
Result<std::string> random_hex(size_t n);
// SHA-256 in 64 lower-case hexadecimal characters.
std::string sha256_hex(std::string_view bytes);
// Whether `signature` (base64 of r‖s) signs `message` under `key` (base64
// of a SEC1 P-256 point). Every failure is false.
bool verify_p256(std::string_view key, std::string_view message, std::string_view signature);

}  // namespace cloud::seal

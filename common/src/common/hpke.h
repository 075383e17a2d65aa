// HPKE (RFC 9180) for the one suite we use, DHKEM(X25519, HKDF-SHA256),
// HKDF-SHA256, ChaCha20-Poly1305, in base and authenticated modes: the
// KEM, the key schedule, the AEAD context with its sequence numbers, the
// secret export, and single-shot seal and open. Composed from OpenSSL's
// X25519, HMAC-SHA256 and ChaCha20-Poly1305, once, here. Secrets are wiped
// when their holders go. Pure functions and values: any thread may call
// them; a Context is one sender's or one receiver's and is not shared.
// An `Own` keeps OpenSSL's reading of its key and its key agreements
// with the peers it met, so that a room sealing to and opening from the
// same members again and again costs one scalar multiplication less each
// time, both ways; the random one-time keys of seals are made ahead of
// them by one background thread (common/hpke_pool.h), so a seal costs
// one more multiplication only when that pool ran dry.
//
//   hpke::Own own{own_private, own_public};
//   auto sealed = hpke::seal(peer_public, &own, info, aad, plaintext);   // nullptr: base mode
//   auto plain = hpke::open(sealed->enc, own, &peer_public, info, aad, sealed->ct);
//
//   auto sender = hpke::setup_auth_sender(peer_public, own_private, info);
//   auto key = sender->context.export_secret(label, 32);
//   auto receiver = hpke::setup_auth_receiver(sender->enc, own_private, peer_public, info);
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct evp_pkey_st;  // OpenSSL's EVP_PKEY

namespace hpke {

using Key = std::array<uint8_t, 32>;
using Bytes = std::vector<uint8_t>;

enum class Mode : uint8_t { base = 0x00, auth = 0x02 };

enum class Error {
  no_random,      // the system's random source gave nothing
  unusable_key,   // OpenSSL refused a key, or a key agreement gave the all-zero value
  cant_open,      // the ciphertext doesn't open with this context and associated data
  limit_reached,  // the context's sequence numbers are spent
};

template <class T>
using Result = std::expected<T, Error>;

// A byte buffer that is overwritten with zeros when it goes.
class Secret {
 public:
  Secret() = default;
  explicit Secret(Bytes bytes) : bytes_(std::move(bytes)) {}
  Secret(Secret&& other) noexcept : bytes_(std::move(other.bytes_)) { other.bytes_.clear(); }
  Secret& operator=(Secret&& other) noexcept;
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  ~Secret();
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// An HPKE context of one side: the AEAD key, the base nonce and the
// sequence number of the next message, and the exporter secret.
class Context {
 public:
  Context(Secret key, Secret base_nonce, Secret exporter_secret)
      : key_(std::move(key)), base_nonce_(std::move(base_nonce)), exporter_secret_(std::move(exporter_secret)) {}
  Secret export_secret(std::string_view exporter_context, size_t length) const;
  // The next message's ciphertext (its 16-byte tag at the end).
  Result<std::string> seal(std::string_view aad, std::string_view plaintext);
  // The next message's plaintext; a failure leaves the sequence number as it was.
  Result<std::string> open(std::string_view aad, std::string_view ciphertext);

 private:
  std::array<uint8_t, 12> nonce() const;

  Secret key_;
  Secret base_nonce_;
  Secret exporter_secret_;
  uint64_t seq_ = 0;
};

// The public key of an X25519 private key, or none when it can't be read.
std::optional<Key> public_of(const Key& private_key);
// RFC 9180 DeriveKeyPair: the private key made from input keying material.
Key derive_private(std::string_view ikm);

// An own key pair read by OpenSSL once, for a key that seals or opens
// many messages: given its public half, the reading costs no scalar
// multiplication either. Copies share the one key object and what it
// keeps, wiped when the last copy goes; the caller wipes its bytes. A pair
// OpenSSL refuses fails every use with `unusable_key`. Any thread may use it.
class Own {
 public:
  Own(const Key& private_key, const Key& public_key);
  const Key& public_key() const { return public_; }
  // OpenSSL's key object, none when refused: for this module's functions.
  evp_pkey_st* object() const;
  // The key agreement (X25519) with a peer's static public key, kept for
  // the last few peers: in auth mode one of the two agreements of every
  // seal and open is between the same two keys. None for a low-order point.
  std::optional<Secret> agreement(const Key& peer) const;

 private:
  struct Kept;
  std::shared_ptr<Kept> kept_;
  Key public_;
};

// Frees OpenSSL's key object, which wipes its private half.
struct KeyFree {
  void operator()(evp_pkey_st* key) const;
};

// A one-time key pair for exactly one encapsulation: OpenSSL's key object
// (its public half computed) and that public half.
struct Ephemeral {
  std::unique_ptr<evp_pkey_st, KeyFree> object;
  Key public_key;
};
// The pair of a given private key (the fixed keys of tests), or of a
// random one.
Result<Ephemeral> ephemeral_of(const Key& private_key);
Result<Ephemeral> fresh_ephemeral();

// The KEM. `own` given to encap: AuthEncap, else Encap; `peer_public`
// given to decap: AuthDecap, else Decap. `ephemeral` fixes the ephemeral
// private key (tests); else the pair comes from the process's pool of
// pairs made ahead (common/hpke_pool.h), or is made now when it is empty.
struct Encapsulated {
  Key enc;  // the encapsulated key: the ephemeral public key
  Secret shared_secret;
};
Result<Encapsulated> encap(const Key& peer_public, const Own* own, const std::optional<Key>& ephemeral = std::nullopt);
// Encap with that one-time pair, used up by it.
Result<Encapsulated> encap(const Key& peer_public, const Own* own, Ephemeral ephemeral);
Result<Secret> decap(const Key& enc, const Own& own, const Key* peer_public);
// The key schedule without a pre-shared key.
Context key_schedule(Mode mode, const Secret& shared_secret, std::string_view info);

struct Sender {
  Key enc;
  Context context;
};

Result<Sender> setup_base_sender(const Key& peer_public, std::string_view info,
                                 const std::optional<Key>& ephemeral = std::nullopt);
Result<Sender> setup_auth_sender(const Key& peer_public, const Key& own_private, std::string_view info,
                                 const std::optional<Key>& ephemeral = std::nullopt);
Result<Context> setup_base_receiver(const Key& enc, const Key& own_private, std::string_view info);
Result<Context> setup_auth_receiver(const Key& enc, const Key& own_private, const Key& peer_public,
                                    std::string_view info);

// Single-shot: one message under a fresh context, in auth mode when the
// sender's key pair (seal) or public key (open) is given, else base.
struct Sealed {
  Key enc;
  std::string ct;
};
Result<Sealed> seal(const Key& peer_public, const Own* own, std::string_view info, std::string_view aad,
                    std::string_view plaintext, const std::optional<Key>& ephemeral = std::nullopt);
Result<std::string> open(const Key& enc, const Own& own, const Key* peer_public, std::string_view info,
                         std::string_view aad, std::string_view ciphertext);

}  // namespace hpke

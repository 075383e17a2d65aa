// HPKE (RFC 9180) for the one suite we use, DHKEM(X25519, HKDF-SHA256),
// HKDF-SHA256, ChaCha20-Poly1305, in authenticated mode with its secret
// export. Composed from OpenSSL's X25519 and HMAC-SHA256, once, here.
// Secrets are wiped when their holders go.
//
//   auto sender = hpke::setup_auth_sender(peer_public, own_private, info);
//   auto key = sender->context.export_secret(label, 32);
//   auto receiver = hpke::setup_auth_receiver(sender->enc, own_private, peer_public, info);
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hpke {

using Key = std::array<uint8_t, 32>;
using Bytes = std::vector<uint8_t>;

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

// The exporter side of an HPKE context; the only use we make of one.
class Context {
 public:
  explicit Context(Secret exporter_secret) : exporter_secret_(std::move(exporter_secret)) {}
  Secret export_secret(std::string_view exporter_context, size_t length) const;

 private:
  Secret exporter_secret_;
};

struct Sender {
  Key enc;  // the encapsulated key: the ephemeral public key
  Context context;
};

// The public key of an X25519 private key, or none when it can't be read.
std::optional<Key> public_of(const Key& private_key);
// RFC 9180 DeriveKeyPair: the private key made from input keying material.
Key derive_private(std::string_view ikm);

// Errors are short English texts; callers turn them into their own.
// `ephemeral` fixes the ephemeral private key (tests); else it is random.
std::expected<Sender, std::string> setup_auth_sender(const Key& peer_public, const Key& own_private,
                                                     std::string_view info,
                                                     const std::optional<Key>& ephemeral = std::nullopt);
std::expected<Context, std::string> setup_auth_receiver(const Key& enc, const Key& own_private, const Key& peer_public,
                                                        std::string_view info);

}  // namespace hpke

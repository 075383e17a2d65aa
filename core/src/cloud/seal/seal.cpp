#include "cloud/seal/seal.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>

#include "common/base64.h"
#include "common/hex.h"
#include "common/hpke.h"
#include "common/p256.h"
#include "common/relay_labels.h"

namespace cloud::seal {

namespace {

// The system's random source gives at most 256 bytes a call.
constexpr size_t random_chunk = 256;

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view space = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

std::string_view view(const std::array<uint8_t, 32>& key) {
  return {reinterpret_cast<const char*>(key.data()), key.size()};
}

bool random_bytes(uint8_t* out, size_t n) {
  for (size_t at = 0; at < n; at += random_chunk)
    if (::getentropy(out + at, std::min(random_chunk, n - at)) != 0) return false;
  return true;
}

}  // namespace

std::string_view to_string(SealError error) {
  switch (error) {
    case SealError::BadKey:
      return "not an X25519 key";
    case SealError::BadBase64:
      return "not base64";
    case SealError::CantOpen:
      return "it doesn't open with this key";
    case SealError::NoRandom:
      return "the system gave no random bytes";
  }
  return "not an X25519 key";
}

KeyPair::KeyPair(const std::array<uint8_t, 32>& private_key, const PublicKey& public_key)
    : private_(private_key), public_(public_key), own_(private_key, public_key) {}

KeyPair::~KeyPair() { OPENSSL_cleanse(private_.data(), private_.size()); }

Result<KeyPair> KeyPair::generate() {
  std::array<uint8_t, 32> ikm{};
  if (!random_bytes(ikm.data(), ikm.size())) return std::unexpected(SealError::NoRandom);
  auto private_key = hpke::derive_private(view(ikm));
  OPENSSL_cleanse(ikm.data(), ikm.size());
  auto public_key = hpke::public_of(private_key);
  KeyPair pair(private_key, public_key.value_or(PublicKey{}));
  OPENSSL_cleanse(private_key.data(), private_key.size());
  if (!public_key) return std::unexpected(SealError::BadKey);
  return pair;
}

Result<KeyPair> KeyPair::from_private_b64(std::string_view text) {
  auto decoded = base64::decode(trimmed(text));
  if (!decoded) return std::unexpected(SealError::BadBase64);
  std::array<uint8_t, 32> private_key{};
  const bool fits = decoded->size() == private_key.size();
  if (fits) std::copy(decoded->begin(), decoded->end(), private_key.begin());
  OPENSSL_cleanse(decoded->data(), decoded->size());
  auto public_key = fits ? hpke::public_of(private_key) : std::nullopt;
  KeyPair pair(private_key, public_key.value_or(PublicKey{}));
  OPENSSL_cleanse(private_key.data(), private_key.size());
  if (!public_key) return std::unexpected(SealError::BadKey);
  return pair;
}

std::string KeyPair::private_b64() const { return base64::encode(private_); }
std::string KeyPair::public_b64() const { return base64::encode(public_); }

Result<PublicKey> public_key(std::string_view text) {
  text = trimmed(text);
  auto decoded = base64::decode(text);
  if (!decoded) {
    auto unpadded = text.substr(0, text.find_last_not_of('=') + 1);
    decoded = base64::decode_url(unpadded);
  }
  if (!decoded) return std::unexpected(SealError::BadBase64);
  PublicKey out{};
  if (decoded->size() != out.size()) return std::unexpected(SealError::BadKey);
  std::copy(decoded->begin(), decoded->end(), out.begin());
  return out;
}

std::string associated_data(const Envelope& envelope) {
  return relay_labels::associated_data(envelope.v, envelope.room, envelope.from, envelope.to, envelope.id,
                                       envelope.ttl_s);
}

Result<Envelope> seal(std::string_view plaintext, std::string_view room, std::string_view from, std::string_view to,
                      uint64_t ttl_s, const PublicKey& recipient, const KeyPair* sender) {
  auto id = random_hex(16);
  if (!id) return std::unexpected(id.error());
  Envelope envelope{.v = 1,
                    .room = std::string(room),
                    .from = std::string(from),
                    .to = std::string(to),
                    .id = std::move(*id),
                    .ttl_s = ttl_s,
                    .body = {}};
  auto body = seal_blob(relay_labels::info, associated_data(envelope), plaintext, recipient, sender);
  if (!body) return std::unexpected(body.error());
  envelope.body = std::move(*body);
  return envelope;
}

Result<std::string> open(const Envelope& envelope, const KeyPair& receiver, const std::optional<PublicKey>& sender) {
  return open_blob(relay_labels::info, associated_data(envelope), envelope.body.enc, envelope.body.ct, receiver,
                   sender);
}

Result<Sealed> seal_blob(std::string_view info, std::string_view aad, std::string_view plaintext,
                         const PublicKey& recipient, const KeyPair* sender) {
  auto sealed = hpke::seal(recipient, sender ? &sender->own() : nullptr, info, aad, plaintext);
  if (!sealed)
    return std::unexpected(sealed.error() == hpke::Error::no_random ? SealError::NoRandom : SealError::BadKey);
  return Sealed{base64::encode(sealed->enc), base64::encode(sealed->ct)};
}

Result<std::string> open_blob(std::string_view info, std::string_view aad, std::string_view enc, std::string_view ct,
                              const KeyPair& receiver, const std::optional<PublicKey>& sender) {
  auto enc_bytes = unb64(enc);
  if (!enc_bytes) return std::unexpected(enc_bytes.error());
  auto ct_bytes = unb64(ct);
  if (!ct_bytes) return std::unexpected(ct_bytes.error());
  hpke::Key encapsulated{};
  if (enc_bytes->size() != encapsulated.size()) return std::unexpected(SealError::CantOpen);
  std::copy(enc_bytes->begin(), enc_bytes->end(), encapsulated.begin());
  auto plain = hpke::open(encapsulated, receiver.own(), sender ? &*sender : nullptr, info, aad, *ct_bytes);
  if (!plain) return std::unexpected(SealError::CantOpen);
  return std::move(*plain);
}

Result<std::string> unb64(std::string_view text) {
  auto decoded = base64::decode(trimmed(text));
  if (!decoded) return std::unexpected(SealError::BadBase64);
  return std::move(*decoded);
}

Result<std::string> random_hex(size_t n) {
  std::string bytes(n, '\0');
  if (!random_bytes(reinterpret_cast<uint8_t*>(bytes.data()), n)) return std::unexpected(SealError::NoRandom);
  return hex::encode(bytes);
}

std::string sha256_hex(std::string_view bytes) {
  std::array<uint8_t, 32> digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return hex::encode(digest);
}

bool verify_p256(std::string_view key, std::string_view message, std::string_view signature) {
  auto key_bytes = unb64(key);
  auto signature_bytes = unb64(signature);
  return key_bytes && signature_bytes && p256::verify(*key_bytes, message, *signature_bytes);
}

}  // namespace cloud::seal

// ECDSA over P-256 with SHA-256, in the forms phones use: public keys in
// SEC1 encoding (uncompressed, 65 bytes, or compressed, 33 bytes) and
// signatures as r‖s, 32 big-endian bytes each (never DER). Verifying is a
// pure function; a SigningKey (the phone's side) holds its private key in
// memory only, wiped when it goes, and is never written out or logged.
//
//   bool good = p256::verify(sec1_key, message, signature);
//   auto key = p256::SigningKey::generate();
//   auto signature = key->sign(message);
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct evp_pkey_st;

namespace p256 {

// False for anything but a good signature of `message` by `public_key`: a
// key that isn't a point of the curve, a signature not of 64 bytes, r or s
// zero or not below the group order, a wrong signature.
bool verify(std::string_view public_key, std::string_view message, std::string_view signature);

class SigningKey {
 public:
  // A fresh key from the system's random source, its public point one
  // whose x alone names it (the compact form phones' keys have); none when
  // the source fails.
  static std::optional<SigningKey> generate();
  // The key of a 32-byte private scalar (1 ≤ d < n); none for other bytes.
  static std::optional<SigningKey> from_raw(std::string_view raw);
  // The 32 raw bytes, for the secret store only.
  std::string raw() const;
  // SEC1, uncompressed (65 bytes).
  std::string public_key() const;
  // The 64-byte r‖s signature of `message`; none when the random source fails.
  std::optional<std::string> sign(std::string_view message) const;

 private:
  struct Free {
    void operator()(evp_pkey_st* key) const;
  };
  explicit SigningKey(evp_pkey_st* key) : key_(key) {}
  std::unique_ptr<evp_pkey_st, Free> key_;
};

}  // namespace p256

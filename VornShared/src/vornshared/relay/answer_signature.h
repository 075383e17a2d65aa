// Signed answers: the bytes a phone signs with its P-256 key when it
// answers (the service builds the same ones, common/relay_signed.h), the
// check of such a signature (common/p256.h), and the phone's signers. The
// library's signer keeps its private key in the phone's secret store
// under "signing-key", as its 32 raw bytes; the key never appears in a log
// or an error text. ConfirmingSigner stands in for a signer that asks the
// person first (Face ID): it hands the reason to a confirm callback.
//
//   auto signer = AnswerSigners::loadOrCreate(store);
//   auto bytes = AnswerSignature::bytes(room, deviceId, questionId, key, seq, signedAt, ticked, text);
//   auto signature = signer->sign(bytes, "Send your answer to Codex");
//   bool good = AnswerSignature::verify(answer, seq, room, signer->publicKey());
#pragma once

#include "common/p256.h"
#include "vornshared/codable/enum_words.h"
#include "vornshared/keychain/keychain_store.h"
#include "vornshared/relay/phone_answer.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace VornShared {

namespace AnswerSignature {

// Version 1 without ticks and text, else version 2.
std::string bytes(std::string_view room, std::string_view deviceId, std::string_view questionId, std::int64_t key,
                  std::uint64_t seq, std::int64_t signedAt, const std::optional<std::vector<std::int64_t>>& ticked,
                  const std::optional<std::string>& text);
// Whether the answer's signature is good for it, carried by message `seq`
// in `room`, under the device's SEC1 signing key. Never fails otherwise.
bool verify(const PhoneAnswer& answer, std::uint64_t seq, std::string_view room, std::string_view publicKey);

}  // namespace AnswerSignature

enum class AnswerSignerKind { secureEnclave, software };

constexpr auto json_enum(const AnswerSignerKind*) {
  return json::words<AnswerSignerKind>(
      {{"secure_enclave", AnswerSignerKind::secureEnclave}, {"software", AnswerSignerKind::software}});
}

struct AnswerSignerError {
  enum class Case {
    noSecureEnclave,  // `reason` says why
    cancelled,        // the person didn't confirm
    noRandom,         // the system's random source failed, so nothing could be signed
  };
  Case kind = Case::cancelled;
  std::string reason;

  std::string description() const;
  bool operator==(const AnswerSignerError&) const = default;
};

class AnswerSigner {
 public:
  virtual ~AnswerSigner() = default;
  virtual AnswerSignerKind kind() const = 0;
  // SEC1, uncompressed (65 bytes).
  virtual std::string publicKey() const = 0;
  // The 64-byte r‖s signature; `reason` is what a signer that asks the person shows.
  virtual std::expected<std::string, AnswerSignerError> sign(std::string_view bytes, std::string_view reason) const = 0;
};

class SoftwareSigner final : public AnswerSigner {
 public:
  explicit SoftwareSigner(p256::SigningKey key) : key_(std::move(key)) {}
  AnswerSignerKind kind() const override { return AnswerSignerKind::software; }
  std::string publicKey() const override { return key_.public_key(); }
  // Nobody is asked; the reason is not used.
  std::expected<std::string, AnswerSignerError> sign(std::string_view bytes, std::string_view reason) const override;

 private:
  p256::SigningKey key_;
};

// Signs through `inner` once `confirm`, handed the reason, says yes;
// otherwise refuses with `cancelled` and signs nothing.
class ConfirmingSigner final : public AnswerSigner {
 public:
  using Confirm = std::function<bool(std::string_view reason)>;
  ConfirmingSigner(std::shared_ptr<const AnswerSigner> inner, Confirm confirm)
      : inner_(std::move(inner)), confirm_(std::move(confirm)) {}
  AnswerSignerKind kind() const override { return inner_->kind(); }
  std::string publicKey() const override { return inner_->publicKey(); }
  std::expected<std::string, AnswerSignerError> sign(std::string_view bytes, std::string_view reason) const override;

 private:
  std::shared_ptr<const AnswerSigner> inner_;
  Confirm confirm_;
};

namespace AnswerSigners {

inline constexpr bool softwareAllowed = true;
inline constexpr std::string_view account = "signing-key";

// The stored bytes aren't a P-256 private key.
struct BadKey {
  bool operator==(const BadKey&) const = default;
};
// The system's random source gave no new key.
struct NoRandom {
  bool operator==(const NoRandom&) const = default;
};
using Error = std::variant<KeyStoreError, BadKey, NoRandom>;

// The stored signer, making and storing its key when there is none.
std::expected<SoftwareSigner, Error> loadOrCreate(SecretStore& store);
// The stored signer, or none when nothing is stored.
std::expected<std::optional<SoftwareSigner>, Error> load(SecretStore& store);
std::expected<void, KeyStoreError> remove(SecretStore& store);

}  // namespace AnswerSigners
}  // namespace VornShared

/*
 * Makes and checks the signature on a phone's answer, and keeps the key that signs it. Signer and
 * checker both build their input with bytes, so the two sides must agree on each value passed to
 * it, room and seq included. loadOrCreate yields the signer, which ConfirmingSigner can wrap to
 * ask the person first. Strings that held the raw key are wiped here as soon as they have been
 * used.
 */
#include "vornshared/relay/answer_signature.h"

#include "common/base64.h"
#include "common/p256.h"
#include "common/relay_signed.h"
#include "vornshared/words/localized.h"

#include <openssl/crypto.h>

namespace VornShared {

namespace AnswerSignature {

std::string bytes(std::string_view room, std::string_view deviceId, std::string_view questionId, std::int64_t key,
                  std::uint64_t seq, std::int64_t signedAt, const std::optional<std::vector<std::int64_t>>& ticked,
                  const std::optional<std::string>& text) {
  // The text is passed as a view of the caller's string, used only during this call. An empty text
  // still counts as present, unlike none.
  return relay_signed::answer({.room = room,
                               .device_id = deviceId,
                               .question_id = questionId,
                               .key = key,
                               .ticked = ticked,
                               .text = text ? std::optional<std::string_view>(*text) : std::nullopt,
                               .seq = seq,
                               .signed_at = signedAt});
}

// Room and seq come from the message that carried the answer, not from the answer itself, so a
// signature made for seq 7 doesn't match when the answer arrives under seq 8.
bool verify(const PhoneAnswer& answer, std::uint64_t seq, std::string_view room, std::string_view publicKey) {
  if (!answer.signature) return false;
  auto signature = base64::decode(*answer.signature);
  if (!signature) return false;
  return p256::verify(
      publicKey,
      bytes(room, answer.deviceId, answer.questionId, answer.key, seq, answer.signedAt, answer.ticked, answer.text),
      *signature);
}

}  // namespace AnswerSignature

std::string AnswerSignerError::description() const {
  switch (kind) {
    case Case::noSecureEnclave:
      // The only case whose text uses the reason, filled in at %@.
      return L("This iPhone can't keep Vorn's key in its Secure Enclave (%@), so it can't be paired.", {reason});
    case Case::cancelled:
      return L("Face ID was cancelled. Nothing was sent.");
    case Case::noRandom:
      return L("The phone's random source failed, so the answer couldn't be signed. Nothing was sent.");
  }
  return {};
}

std::expected<std::string, AnswerSignerError> SoftwareSigner::sign(std::string_view bytes, std::string_view) const {
  auto signature = key_.sign(bytes);
  // Whatever makes the key's sign fail is reported as noRandom.
  if (!signature) return std::unexpected(AnswerSignerError{AnswerSignerError::Case::noRandom, {}});
  return std::move(*signature);
}

std::expected<std::string, AnswerSignerError> ConfirmingSigner::sign(std::string_view bytes,
                                                                     std::string_view reason) const {
  // The call waits here for the person's reply, and the inner signer isn't reached before a yes.
  // Both inner_ and confirm_ must be set: an empty std::function throws when called.
  if (!confirm_(reason)) return std::unexpected(AnswerSignerError{AnswerSignerError::Case::cancelled, {}});
  return inner_->sign(bytes, reason);
}

namespace AnswerSigners {

std::expected<std::optional<SoftwareSigner>, Error> load(SecretStore& store) {
  auto stored = store.read(account);
  if (!stored) return std::unexpected(Error(stored.error()));
  // Nothing stored is a success with an empty optional, kept apart from a failed read so that
  // loadOrCreate can tell them apart.
  if (!*stored) return std::optional<SoftwareSigner>();
  auto key = p256::SigningKey::from_raw(**stored);
  // Wiped before the key is checked, so that the bad-key path is covered too. OPENSSL_cleanse is
  // used because a plain memset may be optimised away.
  OPENSSL_cleanse((*stored)->data(), (*stored)->size());
  if (!key) return std::unexpected(Error(BadKey{}));
  return std::optional<SoftwareSigner>(SoftwareSigner(std::move(*key)));
}

std::expected<SoftwareSigner, Error> loadOrCreate(SecretStore& store) {
  auto stored = load(store);
  // A failed read or a bad key ends here and doesn't lead to a new key, which would replace the
  // stored one and change the public key.
  if (!stored) return std::unexpected(std::move(stored.error()));
  if (*stored) return std::move(**stored);
  auto key = p256::SigningKey::generate();
  if (!key) return std::unexpected(Error(NoRandom{}));
  std::string raw = key->raw();
  auto written = store.write(raw, account);
  OPENSSL_cleanse(raw.data(), raw.size());
  // No signer is handed out unless its key was stored; otherwise the next start would load none
  // and make a different one.
  if (!written) return std::unexpected(Error(written.error()));
  return SoftwareSigner(std::move(*key));
}

std::expected<void, KeyStoreError> remove(SecretStore& store) { return store.delete_(account); }

}  // namespace AnswerSigners
}  // namespace VornShared

/*
 * Builds the bytes that an answer's signature covers, checks such signatures, and makes and stores
 * the P-256 keys that sign them. The signing and the checking side must both use bytes(), since
 * one differing field gives a different message. AnswerSigners::load turns a stored 32-byte scalar
 * into a SoftwareSigner through SigningKey::fromRaw, and loadOrCreate falls back to
 * SigningKey::generate when the store holds none. ConfirmingSigner wraps another signer and puts a
 * question to the person before it. Failures of OpenSSL calls come back as empty results or error
 * values, not as exceptions.
 */
#include "relay/answer_signature.h"

#include "common/base64.h"
#include "common/p256.h"
#include "common/relay_signed.h"
#include "words/localized.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <array>

namespace VornShared {

namespace AnswerSignature {

// The string views passed on only borrow the arguments for this call. No text and an empty text
// stay different: the first goes on as nullopt, the second as a view of length 0.
std::string bytes(std::string_view room, std::string_view deviceId, std::string_view questionId, std::int64_t key,
                  std::uint64_t seq, std::int64_t signedAt, const std::optional<std::vector<std::int64_t>>& ticked,
                  const std::optional<std::string>& text) {
  return relay_signed::answer({.room = room,
                               .device_id = deviceId,
                               .question_id = questionId,
                               .key = key,
                               .ticked = ticked,
                               .text = text ? std::optional<std::string_view>(*text) : std::nullopt,
                               .seq = seq,
                               .signed_at = signedAt});
}

// A missing signature or one that isn't base64 is false, the same as one that doesn't match. The
// counter and the room come from the caller, because PhoneAnswer isn't asked for them here; the
// signed bytes are rebuilt from those and the answer's own fields.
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
      return L("This iPhone can't keep Vorn's key in its Secure Enclave (%@), so it can't be paired.", {reason});
    case Case::cancelled:
      return L("Face ID was cancelled. Nothing was sent.");
    case Case::noRandom:
      return L("The phone's random source failed, so the answer couldn't be signed. Nothing was sent.");
  }
  // Reached only when kind holds a value outside the enumerators. The switch has no default, so a
  // compiler can warn when a new case lacks its sentence.
  return {};
}

namespace {

using Pkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;
using Bn = std::unique_ptr<BIGNUM, decltype(&BN_clear_free)>;
using Group = std::unique_ptr<EC_GROUP, decltype(&EC_GROUP_free)>;
using Point = std::unique_ptr<EC_POINT, decltype(&EC_POINT_free)>;
using Params = std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)>;
using ParamBuild = std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)>;

constexpr std::size_t rawSize = 32;

// Makes a new group on each call, which the caller owns; it is null when OpenSSL can't build one,
// so callers test it.
Group p256Group() { return Group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1), EC_GROUP_free); }

// The key for private scalar `d` (1 ≤ d < n), with its public point d·G.
EVP_PKEY* keyOf(const BIGNUM& d) {
  // The caller owns the returned key, and null stands for every failure, including a scalar
  // outside the range.
  auto group = p256Group();
  if (!group) return nullptr;
  if (BN_is_zero(&d) || BN_cmp(&d, EC_GROUP_get0_order(group.get())) >= 0) return nullptr;
  Point point(EC_POINT_new(group.get()), EC_POINT_free);
  std::array<unsigned char, 65> pub{};
  // A null point with &d as the first scalar means d times the curve's generator. The uncompressed
  // form is 0x04, 32 bytes of x and 32 of y, hence 65.
  if (!point || EC_POINT_mul(group.get(), point.get(), &d, nullptr, nullptr, nullptr) != 1 ||
      EC_POINT_point2oct(group.get(), point.get(), POINT_CONVERSION_UNCOMPRESSED, pub.data(), pub.size(), nullptr) !=
          pub.size())
    return nullptr;
  ParamBuild build(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
  // The builder keeps pointers to d and pub rather than copies, so both must live until
  // OSSL_PARAM_BLD_to_param has run.
  if (!build || OSSL_PARAM_BLD_push_utf8_string(build.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) != 1 ||
      OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_PRIV_KEY, &d) != 1 ||
      OSSL_PARAM_BLD_push_octet_string(build.get(), OSSL_PKEY_PARAM_PUB_KEY, pub.data(), pub.size()) != 1)
    return nullptr;
  Params params(OSSL_PARAM_BLD_to_param(build.get()), OSSL_PARAM_free);
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr), EVP_PKEY_CTX_free);
  EVP_PKEY* out = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &out, EVP_PKEY_KEYPAIR, params.get()) != 1)
    return nullptr;
  return out;
}

// Compact when y is the smaller of y and p − y, so that x alone names the point.
bool compact(std::string_view sec1) {
  auto group = p256Group();
  // In the uncompressed form y starts at offset 33, after the 0x04 byte and the 32 bytes of x.
  Bn p(BN_new(), BN_clear_free),
      y(BN_bin2bn(reinterpret_cast<const unsigned char*>(sec1.data()) + 33, 32, nullptr), BN_clear_free),
      other(BN_new(), BN_clear_free);
  if (!group || !p || !y || !other || EC_GROUP_get_curve(group.get(), p.get(), nullptr, nullptr, nullptr) != 1 ||
      BN_sub(other.get(), p.get(), y.get()) != 1)
    return false;
  // With a small prime p = 23, y = 9 gives other = 14 and is compact; y = 14 gives other = 9 and
  // is not.
  return BN_cmp(y.get(), other.get()) <= 0;
}

}  // namespace

void SigningKey::Free::operator()(evp_pkey_st* key) const { EVP_PKEY_free(key); }

// Takes the big-endian form that raw() writes. Any other length than 32 is refused, and keyOf
// refuses zero and values from the group order up.
std::optional<SigningKey> SigningKey::fromRaw(std::string_view raw) {
  if (raw.size() != rawSize) return std::nullopt;
  Bn d(BN_bin2bn(reinterpret_cast<const unsigned char*>(raw.data()), rawSize, nullptr), BN_clear_free);
  if (!d) return std::nullopt;
  EVP_PKEY* key = keyOf(*d);
  if (!key) return std::nullopt;
  return SigningKey(key);
}

std::optional<SigningKey> SigningKey::generate() {
  // Half of all keys are compact; the other half is negated into one.
  EVP_PKEY* made = EVP_EC_gen("P-256");
  if (!made) return std::nullopt;
  Pkey key(made, EVP_PKEY_free);
  BIGNUM* d = nullptr;
  // OpenSSL allocates the number because d is null on entry; Bn then owns it and wipes it when
  // freed.
  if (EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_PRIV_KEY, &d) != 1) return std::nullopt;
  Bn scalar(d, BN_clear_free);
  SigningKey out(key.release());
  if (compact(out.publicKey())) return out;
  auto group = p256Group();
  Bn negated(BN_new(), BN_clear_free);
  // The scalar n − d gives the point with the same x and with p − y for y, so when d's point isn't
  // compact this one is.
  if (!group || !negated || BN_sub(negated.get(), EC_GROUP_get0_order(group.get()), scalar.get()) != 1)
    return std::nullopt;
  EVP_PKEY* flipped = keyOf(*negated);
  if (!flipped) return std::nullopt;
  return SigningKey(flipped);
}

std::string SigningKey::raw() const {
  BIGNUM* d = nullptr;
  if (EVP_PKEY_get_bn_param(key_.get(), OSSL_PKEY_PARAM_PRIV_KEY, &d) != 1) return {};
  Bn scalar(d, BN_clear_free);
  // Padded to a fixed width, because fromRaw insists on 32 bytes: a scalar of 1 becomes 31 zero
  // bytes and then 0x01.
  std::string out(rawSize, '\0');
  if (BN_bn2binpad(scalar.get(), reinterpret_cast<unsigned char*>(out.data()), rawSize) != rawSize) return {};
  return out;
}

std::string SigningKey::publicKey() const {
  std::string out(65, '\0');
  std::size_t length = 0;
  // The length must come out as 65, so a compressed encoding of 33 bytes would give an empty
  // result.
  if (EVP_PKEY_get_octet_string_param(key_.get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY,
                                      reinterpret_cast<unsigned char*>(out.data()), out.size(), &length) != 1 ||
      length != out.size())
    return {};
  return out;
}

// Hashes with SHA-256 and signs, then turns OpenSSL's DER signature into the fixed 64 bytes of r
// followed by s.
std::optional<std::string> SigningKey::sign(std::string_view bytes) const {
  using MdCtx = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
  using Sig = std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)>;
  const auto* message = reinterpret_cast<const unsigned char*>(bytes.data());
  MdCtx ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::size_t length = 0;
  // The call without a buffer only asks for the largest size a signature can have. The second call
  // sets length to the real size, which can be smaller, so the parser gets length and not
  // der.size().
  if (!ctx || EVP_DigestSignInit_ex(ctx.get(), nullptr, "SHA256", nullptr, nullptr, key_.get(), nullptr) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &length, message, bytes.size()) != 1)
    return std::nullopt;
  std::string der(length, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(der.data()), &length, message, bytes.size()) != 1)
    return std::nullopt;
  // d2i_ECDSA_SIG moves the pointer it is given, so it gets one of its own.
  const auto* at = reinterpret_cast<const unsigned char*>(der.data());
  Sig sig(d2i_ECDSA_SIG(nullptr, &at, static_cast<long>(length)), ECDSA_SIG_free);
  if (!sig) return std::nullopt;
  std::string out(64, '\0');
  auto* raw = reinterpret_cast<unsigned char*>(out.data());
  // DER drops leading zeros; padding each number to 32 bytes keeps s at offset 32 whatever the
  // size of r.
  if (BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), raw, 32) != 32 ||
      BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), raw + 32, 32) != 32)
    return std::nullopt;
  return out;
}

// Shows no prompt, so the reason is ignored. Whatever step of signing failed, the error is
// noRandom.
std::expected<std::string, AnswerSignerError> SoftwareSigner::sign(std::string_view bytes, std::string_view) const {
  auto signature = key_.sign(bytes);
  if (!signature) return std::unexpected(AnswerSignerError{AnswerSignerError::Case::noRandom, {}});
  return std::move(*signature);
}

std::expected<std::string, AnswerSignerError> ConfirmingSigner::sign(std::string_view bytes,
                                                                     std::string_view reason) const {
  // Asked before anything is signed: on a refusal the inner signer isn't called.
  if (!confirm_(reason)) return std::unexpected(AnswerSignerError{AnswerSignerError::Case::cancelled, {}});
  return inner_->sign(bytes, reason);
}

namespace AnswerSigners {

// Tells three outcomes apart: an error from the store, an empty optional when nothing is stored,
// and BadKey when the stored bytes aren't a usable key.
std::expected<std::optional<SoftwareSigner>, Error> load(SecretStore& store) {
  auto stored = store.read(account);
  if (!stored) return std::unexpected(Error(stored.error()));
  if (!*stored) return std::optional<SoftwareSigner>();
  auto key = SigningKey::fromRaw(**stored);
  // Wiped before the key is tested, so the bytes are cleared on the BadKey path too.
  OPENSSL_cleanse((*stored)->data(), (*stored)->size());
  if (!key) return std::unexpected(Error(BadKey{}));
  return std::optional<SoftwareSigner>(SoftwareSigner(std::move(*key)));
}

std::expected<SoftwareSigner, Error> loadOrCreate(SecretStore& store) {
  auto stored = load(store);
  // A BadKey or store error ends here, so a new key is made only when the store has none and an
  // unreadable one isn't overwritten.
  if (!stored) return std::unexpected(std::move(stored.error()));
  if (*stored) return std::move(**stored);
  auto key = SigningKey::generate();
  if (!key) return std::unexpected(Error(NoRandom{}));
  std::string raw = key->raw();
  auto written = store.write(raw, account);
  OPENSSL_cleanse(raw.data(), raw.size());
  // The signer is handed out only once its key is stored; otherwise the next start would make a
  // different one.
  if (!written) return std::unexpected(Error(written.error()));
  return SoftwareSigner(std::move(*key));
}

std::expected<void, KeyStoreError> remove(SecretStore& store) { return store.delete_(account); }

}  // namespace AnswerSigners
}  // namespace VornShared

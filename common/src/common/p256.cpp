/*
 * Wraps OpenSSL so that callers pass and receive plain byte strings while its handles stay inside.
 * Verifying checks sizes and ranges first, then rebuilds a key from the SEC1 point and DER from
 * r‖s, the forms OpenSSL takes. A signing key is built from its scalar by keyOf or comes straight
 * from OpenSSL's generator, and is read back through the same handle. OpenSSL failures come out as
 * false, none or an empty string, so callers must check the result. The one piece of shared state
 * is the group key, made on first use and copied for each check.
 */
#include "common/p256.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <algorithm>
#include <array>

namespace p256 {

namespace {

// The group order n, big-endian.
constexpr std::array<uint8_t, 32> order = {0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff,
                                           0xff, 0xff, 0xff, 0xff, 0xff, 0xbc, 0xe6, 0xfa, 0xad, 0xa7, 0x17,
                                           0x9e, 0x84, 0xf3, 0xb9, 0xca, 0xc2, 0xfc, 0x63, 0x25, 0x51};

constexpr int kRawSize = 32;  // a private scalar, big-endian

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// 1 ≤ v < n for 32 big-endian bytes.
bool in_range(std::string_view v) {
  // `v` must hold 32 bytes, since the comparison below reads that many whatever its size.
  const bool zero = std::all_of(v.begin(), v.end(), [](char c) { return c == 0; });
  // For big-endian numbers of equal length, byte order is numeric order. The bytes are compared as
  // unsigned: as signed chars 0xff would be −1 and sort below 0x01. A value equal to n is refused.
  return !zero && std::lexicographical_compare(bytes(v), bytes(v) + 32, order.begin(), order.end());
}

// Looks at length and leading tag only; whether the point lies on the curve is found out in
// public_key_of.
bool sec1(std::string_view key) {
  return (key.size() == 65 && key[0] == 0x04) || (key.size() == 33 && (key[0] == 0x02 || key[0] == 0x03));
}

using Pkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Sig = std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;
using Bn = std::unique_ptr<BIGNUM, decltype(&BN_clear_free)>;
using Group = std::unique_ptr<EC_GROUP, decltype(&EC_GROUP_free)>;
using Point = std::unique_ptr<EC_POINT, decltype(&EC_POINT_free)>;
using Params = std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)>;
using ParamBuild = std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)>;

Group p256Group() { return Group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1), EC_GROUP_free); }

// The key for private scalar `d` (1 ≤ d < n), with its public point d·G.
EVP_PKEY* keyOf(const BIGNUM& d) {
  auto group = p256Group();
  if (!group) return nullptr;
  // This is the range check from_raw relies on. Zero has to go because 0·G is the point at
  // infinity, which has no x and y.
  if (BN_is_zero(&d) || BN_cmp(&d, EC_GROUP_get0_order(group.get())) >= 0) return nullptr;
  Point point(EC_POINT_new(group.get()), EC_POINT_free);
  std::array<unsigned char, 65> pub{};
  // The scalar in the third argument multiplies the group's own generator. The encoding is a tag
  // byte, x and y: 1 + 32 + 32 = 65.
  if (!point || EC_POINT_mul(group.get(), point.get(), &d, nullptr, nullptr, nullptr) != 1 ||
      EC_POINT_point2oct(group.get(), point.get(), POINT_CONVERSION_UNCOMPRESSED, pub.data(), pub.size(), nullptr) !=
          pub.size())
    return nullptr;
  // The builder keeps pointers to `d` and `pub` rather than copies, so both must stay alive until
  // OSSL_PARAM_BLD_to_param has run.
  ParamBuild build(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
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
  // The caller owns the returned key; both callers hand it straight to a SigningKey.
  return out;
}

// Compact when y is the smaller of y and p − y, so that x alone names the point.
bool compact(std::string_view sec1) {
  // In the uncompressed form byte 0 is the tag, bytes 1 to 32 are x and bytes 33 to 64 are y.
  auto group = p256Group();
  Bn p(BN_new(), BN_clear_free),
      y(BN_bin2bn(reinterpret_cast<const unsigned char*>(sec1.data()) + 33, 32, nullptr), BN_clear_free),
      other(BN_new(), BN_clear_free);
  if (!group || !p || !y || !other || EC_GROUP_get_curve(group.get(), p.get(), nullptr, nullptr, nullptr) != 1 ||
      BN_sub(other.get(), p.get(), y.get()) != 1)
    return false;
  // With a small p of 23, y = 9 has the other root 14 and is compact, while y = 14 is not. As p is
  // odd the two are never equal.
  return BN_cmp(y.get(), other.get()) <= 0;
}

// A key of the group alone, made once: reading a point into a copy of it
// skips setting the group up again, a third of a check's time.
EVP_PKEY* group_key() {
  // A local static is initialised once even when threads race to it. The key is never freed, so
  // the pointer stays valid until the process ends.
  static EVP_PKEY* const key = [] {
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr), EVP_PKEY_CTX_free);
    // A writable array because OSSL_PARAM_construct_utf8_string takes a non-const pointer; the
    // size 0 passed with it makes OpenSSL measure the string.
    char group[] = "prime256v1";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0), OSSL_PARAM_END};
    EVP_PKEY* out = nullptr;
    if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &out, EVP_PKEY_KEY_PARAMETERS, params) != 1)
      return static_cast<EVP_PKEY*>(nullptr);
    return out;
  }();
  return key;
}

// The key of a SEC1 point; OpenSSL refuses a point that isn't on the curve.
Pkey public_key_of(std::string_view key) {
  // The copy matters: setting the point on the shared key itself would change it under other
  // callers.
  Pkey out(group_key() ? EVP_PKEY_dup(group_key()) : nullptr, EVP_PKEY_free);
  if (!out || EVP_PKEY_set1_encoded_public_key(out.get(), bytes(key), key.size()) != 1)
    return Pkey(nullptr, EVP_PKEY_free);
  return out;
}

// r‖s as the DER that OpenSSL verifies.
std::optional<std::string> der_of(std::string_view signature) {
  Sig sig(ECDSA_SIG_new(), ECDSA_SIG_free);
  BIGNUM* r = BN_bin2bn(bytes(signature), 32, nullptr);
  BIGNUM* s = BN_bin2bn(bytes(signature) + 32, 32, nullptr);
  // ECDSA_SIG_set0 takes over r and s only when it succeeds, so they are freed by hand here and by
  // `sig` afterwards. BN_free accepts null.
  if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
    BN_free(r);
    BN_free(s);
    return std::nullopt;
  }
  // With no buffer the call only measures. The length varies, because a number whose top bit is
  // set gets a leading zero byte: at most 2 + 2 × (2 + 33) = 72 bytes.
  const int length = i2d_ECDSA_SIG(sig.get(), nullptr);
  if (length <= 0) return std::nullopt;
  std::string out(static_cast<size_t>(length), '\0');
  // i2d_ECDSA_SIG moves the pointer past what it wrote, so it gets this separate one.
  auto* at = reinterpret_cast<unsigned char*>(out.data());
  if (i2d_ECDSA_SIG(sig.get(), &at) != length) return std::nullopt;
  return out;
}

}  // namespace

// The size test must come first: the substr calls and der_of count on 64 bytes being there.
bool verify(std::string_view public_key, std::string_view message, std::string_view signature) {
  if (signature.size() != 64 || !in_range(signature.substr(0, 32)) || !in_range(signature.substr(32)) ||
      !sec1(public_key))
    return false;
  auto key = public_key_of(public_key);
  auto der = der_of(signature);
  MdCtx ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // EVP_DigestVerify gives 0 for a mismatch and may give a negative number for an error, so only
  // an exact 1 counts as good.
  return key && der && ctx &&
         EVP_DigestVerifyInit_ex(ctx.get(), nullptr, "SHA256", nullptr, nullptr, key.get(), nullptr) == 1 &&
         EVP_DigestVerify(ctx.get(), bytes(*der), der->size(), bytes(message), message.size()) == 1;
}

void SigningKey::Free::operator()(evp_pkey_st* key) const { EVP_PKEY_free(key); }

std::optional<SigningKey> SigningKey::generate() {
  // Half of all keys are compact; the other half is negated into one.
  EVP_PKEY* made = EVP_EC_gen("P-256");
  if (!made) return std::nullopt;
  Pkey key(made, EVP_PKEY_free);
  // Starting from null makes OpenSSL allocate the number; `scalar` then owns it and wipes it when
  // freed.
  BIGNUM* d = nullptr;
  if (EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_PRIV_KEY, &d) != 1) return std::nullopt;
  Bn scalar(d, BN_clear_free);
  SigningKey out(key.release());
  if (compact(out.public_key())) return out;
  auto group = p256Group();
  Bn negated(BN_new(), BN_clear_free);
  // (n − d)·G is the negative of d·G: same x, with y replaced by p − y. So if d isn't compact, n −
  // d is. As 1 ≤ d < n, the result is in that range too and keyOf accepts it.
  if (!group || !negated || BN_sub(negated.get(), EC_GROUP_get0_order(group.get()), scalar.get()) != 1)
    return std::nullopt;
  EVP_PKEY* flipped = keyOf(*negated);
  if (!flipped) return std::nullopt;
  return SigningKey(flipped);
}

// The public point is computed anew from the scalar. Unlike generate, this keeps the scalar as
// given, so the point need not be compact.
std::optional<SigningKey> SigningKey::from_raw(std::string_view raw) {
  if (raw.size() != kRawSize) return std::nullopt;
  Bn d(BN_bin2bn(bytes(raw), static_cast<int>(raw.size()), nullptr), BN_clear_free);
  if (!d) return std::nullopt;
  EVP_PKEY* key = keyOf(*d);
  if (!key) return std::nullopt;
  return SigningKey(key);
}

std::string SigningKey::raw() const {
  BIGNUM* d = nullptr;
  if (EVP_PKEY_get_bn_param(key_.get(), OSSL_PKEY_PARAM_PRIV_KEY, &d) != 1) return {};
  Bn scalar(d, BN_clear_free);
  std::string out(kRawSize, '\0');
  // Padding keeps the width fixed: d = 1 becomes 31 zero bytes and then 0x01, which from_raw reads
  // back.
  if (BN_bn2binpad(scalar.get(), reinterpret_cast<unsigned char*>(out.data()), kRawSize) != kRawSize) return {};
  return out;
}

std::string SigningKey::public_key() const {
  std::string out(65, '\0');
  size_t length = 0;
  // The length test also turns away a compressed encoding, which would be 33 bytes.
  if (EVP_PKEY_get_octet_string_param(key_.get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY,
                                      reinterpret_cast<unsigned char*>(out.data()), out.size(), &length) != 1 ||
      length != out.size())
    return {};
  return out;
}

std::optional<std::string> SigningKey::sign(std::string_view message) const {
  MdCtx ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  size_t length = 0;
  // The first EVP_DigestSign only reports the largest size the DER can have; the second sets
  // `length` to the bytes really written, which may be fewer. That is why the parse below uses
  // `length` and not der.size().
  if (!ctx || EVP_DigestSignInit_ex(ctx.get(), nullptr, "SHA256", nullptr, nullptr, key_.get(), nullptr) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &length, bytes(message), message.size()) != 1)
    return std::nullopt;
  std::string der(length, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(der.data()), &length, bytes(message),
                     message.size()) != 1)
    return std::nullopt;
  const auto* at = bytes(der);
  Sig sig(d2i_ECDSA_SIG(nullptr, &at, static_cast<long>(length)), ECDSA_SIG_free);
  if (!sig) return std::nullopt;
  std::string out(64, '\0');
  auto* raw = reinterpret_cast<unsigned char*>(out.data());
  // Each number is padded to 32 bytes, so a short r doesn't shift s from its place at byte 32.
  if (BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), raw, 32) != 32 ||
      BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), raw + 32, 32) != 32)
    return std::nullopt;
  return out;
}

}  // namespace p256

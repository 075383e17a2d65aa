#include "common/hpke.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>

namespace hpke {

namespace {

constexpr uint8_t mode_auth = 0x02;
constexpr uint16_t kem_id = 0x0020, kdf_id = 0x0001, aead_id = 0x0003;

std::string i2osp2(size_t n) { return {static_cast<char>((n >> 8) & 0xff), static_cast<char>(n & 0xff)}; }

const std::string& kem_suite() {
  static const std::string id = "KEM" + i2osp2(kem_id);
  return id;
}

const std::string& hpke_suite() {
  static const std::string id = "HPKE" + i2osp2(kem_id) + i2osp2(kdf_id) + i2osp2(aead_id);
  return id;
}

std::string_view view(const Bytes& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }
std::string_view view(const Key& k) { return {reinterpret_cast<const char*>(k.data()), k.size()}; }

Bytes hmac(std::string_view key, std::string_view data) {
  Bytes out(32);
  unsigned int length = 0;
  // A zero-length key is what HKDF-Extract means by an empty salt.
  static const uint8_t none = 0;
  HMAC(EVP_sha256(), key.empty() ? &none : reinterpret_cast<const uint8_t*>(key.data()), static_cast<int>(key.size()),
       reinterpret_cast<const uint8_t*>(data.data()), data.size(), out.data(), &length);
  return out;
}

Secret expand(std::string_view prk, std::string_view info, size_t length) {
  Bytes out;
  Bytes t;
  for (uint8_t i = 1; out.size() < length; ++i) {
    std::string block(view(t));
    block += info;
    block += static_cast<char>(i);
    t = hmac(prk, block);
    OPENSSL_cleanse(block.data(), block.size());
    out.insert(out.end(), t.begin(), t.end());
  }
  OPENSSL_cleanse(t.data(), t.size());
  out.resize(length);
  return Secret(std::move(out));
}

Secret labeled_extract(const std::string& suite, std::string_view salt, std::string_view label, std::string_view ikm) {
  std::string labeled = "HPKE-v1" + suite + std::string(label) + std::string(ikm);
  Secret out(hmac(salt, labeled));
  OPENSSL_cleanse(labeled.data(), labeled.size());
  return out;
}

Secret labeled_expand(const std::string& suite, std::string_view prk, std::string_view label, std::string_view info,
                      size_t length) {
  std::string labeled = i2osp2(length) + "HPKE-v1" + suite + std::string(label) + std::string(info);
  return expand(prk, labeled, length);
}

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

Pkey private_key(const Key& k) {
  return Pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, k.data(), k.size()));
}
Pkey public_key(const Key& k) {
  return Pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, k.data(), k.size()));
}

// X25519 of our private key and their public key; an all-zero result (a
// low-order point) is refused.
std::optional<Secret> dh(const Key& own, const Key& peer) {
  auto mine = private_key(own);
  auto theirs = public_key(peer);
  if (!mine || !theirs) return std::nullopt;
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(mine.get(), nullptr),
                                                                  EVP_PKEY_CTX_free);
  Bytes out(32);
  size_t length = out.size();
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), theirs.get()) != 1 ||
      EVP_PKEY_derive(ctx.get(), out.data(), &length) != 1 || length != 32)
    return std::nullopt;
  if (std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0; })) return std::nullopt;
  return Secret(std::move(out));
}

// ExtractAndExpand of the two DH results and the KEM context.
Secret shared_secret(const Secret& dh1, const Secret& dh2, std::string_view kem_context) {
  std::string both = std::string(view(dh1.bytes())) + std::string(view(dh2.bytes()));
  auto prk = labeled_extract(kem_suite(), "", "eae_prk", both);
  OPENSSL_cleanse(both.data(), both.size());
  return labeled_expand(kem_suite(), view(prk.bytes()), "shared_secret", kem_context, 32);
}

// The key schedule, for the exporter secret alone (no psk).
Context schedule(const Secret& shared, std::string_view info) {
  auto psk_id_hash = labeled_extract(hpke_suite(), "", "psk_id_hash", "");
  auto info_hash = labeled_extract(hpke_suite(), "", "info_hash", info);
  std::string context = std::string(1, static_cast<char>(mode_auth)) + std::string(view(psk_id_hash.bytes())) +
                        std::string(view(info_hash.bytes()));
  auto secret = labeled_extract(hpke_suite(), view(shared.bytes()), "secret", "");
  return Context(labeled_expand(hpke_suite(), view(secret.bytes()), "exp", context, 32));
}

}  // namespace

Secret& Secret::operator=(Secret&& other) noexcept {
  if (this != &other) {
    OPENSSL_cleanse(bytes_.data(), bytes_.size());
    bytes_ = std::move(other.bytes_);
    other.bytes_.clear();
  }
  return *this;
}

Secret::~Secret() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

Secret Context::export_secret(std::string_view exporter_context, size_t length) const {
  return labeled_expand(hpke_suite(), view(exporter_secret_.bytes()), "sec", exporter_context, length);
}

std::optional<Key> public_of(const Key& private_key_bytes) {
  auto key = private_key(private_key_bytes);
  Key out{};
  size_t length = out.size();
  if (!key || EVP_PKEY_get_raw_public_key(key.get(), out.data(), &length) != 1 || length != 32) return std::nullopt;
  return out;
}

Key derive_private(std::string_view ikm) {
  auto prk = labeled_extract(kem_suite(), "", "dkp_prk", ikm);
  auto sk = labeled_expand(kem_suite(), view(prk.bytes()), "sk", "", 32);
  Key out{};
  std::copy(sk.bytes().begin(), sk.bytes().end(), out.begin());
  return out;
}

std::expected<Sender, std::string> setup_auth_sender(const Key& peer_public, const Key& own_private,
                                                     std::string_view info, const std::optional<Key>& ephemeral) {
  Key skE{};
  if (ephemeral) {
    skE = *ephemeral;
  } else if (RAND_bytes(skE.data(), static_cast<int>(skE.size())) != 1) {
    return std::unexpected("no random bytes");
  }
  auto pkE = public_of(skE);
  auto pkS = public_of(own_private);
  auto dh1 = dh(skE, peer_public);
  OPENSSL_cleanse(skE.data(), skE.size());
  auto dh2 = dh(own_private, peer_public);
  if (!pkE || !pkS || !dh1 || !dh2) return std::unexpected("a key can't be used");
  std::string kem_context = std::string(view(*pkE)) + std::string(view(peer_public)) + std::string(view(*pkS));
  return Sender{*pkE, schedule(shared_secret(*dh1, *dh2, kem_context), info)};
}

std::expected<Context, std::string> setup_auth_receiver(const Key& enc, const Key& own_private, const Key& peer_public,
                                                        std::string_view info) {
  auto pkR = public_of(own_private);
  auto dh1 = dh(own_private, enc);
  auto dh2 = dh(own_private, peer_public);
  if (!pkR || !dh1 || !dh2) return std::unexpected("a key can't be used");
  std::string kem_context = std::string(view(enc)) + std::string(view(*pkR)) + std::string(view(peer_public));
  return schedule(shared_secret(*dh1, *dh2, kem_context), info);
}

}  // namespace hpke

/*
 * Turns X25519 agreements into a shared secret, that secret into an AEAD key, a base nonce and an
 * exporter secret, and seals or opens messages with them. A sender runs encap, key_schedule and
 * Context::seal; a receiver runs decap, the same key_schedule and Context::open. Both ends must
 * feed in the same mode, info and public keys, or their keys differ and opening fails. A Context
 * moves to its next sequence number only on success, so messages must be opened in the order they
 * were sealed. Copies of an Own share their key object and kept agreements behind a mutex.
 */
#include "common/hpke.h"

#include "common/hpke_pool.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace hpke {

namespace {

// kem_id goes into both suite strings below, the other two only into hpke_suite's. They feed the
// derivations, so both ends must use the same values to reach the same keys.
constexpr uint16_t kem_id = 0x0020, kdf_id = 0x0001, aead_id = 0x0003;
constexpr size_t tag_length = 16;

// Two bytes, high one first: 32 becomes 00 20. The braces choose the string's initializer-list
// constructor, so zero bytes are kept as characters.
std::string i2osp2(size_t n) { return {static_cast<char>((n >> 8) & 0xff), static_cast<char>(n & 0xff)}; }

// Marks the derivations inside the KEM, while hpke_suite marks those of the key schedule, so equal
// labels and inputs still give different outputs in the two.
const std::string& kem_suite() {
  static const std::string id = "KEM" + i2osp2(kem_id);
  return id;
}

const std::string& hpke_suite() {
  static const std::string id = "HPKE" + i2osp2(kem_id) + i2osp2(kdf_id) + i2osp2(aead_id);
  return id;
}

// The views borrow: they hold only while the buffer lives and isn't resized.
std::string_view view(const Bytes& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }
std::string_view view(const Key& k) { return {reinterpret_cast<const char*>(k.data()), k.size()}; }
const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// The parts joined in one buffer sized once: a secret among them leaves no
// copy in memory given back as the buffer grows. The caller wipes it.
std::string concat(std::initializer_list<std::string_view> parts) {
  size_t size = 0;
  for (auto part : parts) size += part.size();
  std::string out;
  out.reserve(size);
  for (auto part : parts) out += part;
  return out;
}

// HMAC-SHA256 through one MAC fetched once: the one-shot HMAC() fetches it
// again on every call, which costs as much as the rest of a key schedule.
Bytes hmac(std::string_view key, std::string_view data) {
  // A failed fetch leaves this null for good; ctx is then null too, and the call ends in the abort
  // below.
  static EVP_MAC* const mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  Bytes out(32);
  std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> ctx(mac ? EVP_MAC_CTX_new(mac) : nullptr, EVP_MAC_CTX_free);
  char digest[] = "SHA256";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_END};
  // A zero-length key is what HKDF-Extract means by an empty salt.
  static const unsigned char none = 0;
  size_t length = 0;
  if (!ctx || EVP_MAC_init(ctx.get(), key.empty() ? &none : bytes(key), key.size(), params) != 1 ||
      EVP_MAC_update(ctx.get(), bytes(data), data.size()) != 1 ||
      EVP_MAC_final(ctx.get(), out.data(), &length, out.size()) != 1 || length != out.size())
    std::abort();  // OpenSSL lost its own HMAC (or its memory): a key made from a failed MAC could be guessed
  return out;
}

// HKDF-Expand: each block is the HMAC of the previous block, info and a one-byte counter that
// starts at 1, and the blocks are joined and cut to length.
Secret expand(std::string_view prk, std::string_view info, size_t length) {
  Bytes out;
  out.reserve(length + 32);  // sized once, as concat's buffers are
  Bytes t;
  // For length 12 one round makes 32 bytes, cut to 12 below; for 64 two rounds run. The overshoot
  // is at most 31 bytes, so the reserved buffer never has to grow.
  for (uint8_t i = 1; out.size() < length; ++i) {
    const char counter = static_cast<char>(i);
    std::string block = concat({view(t), info, std::string_view(&counter, 1)});
    // The old block is wiped before the assignment, which would otherwise release its memory with
    // the bytes still in it.
    OPENSSL_cleanse(t.data(), t.size());
    t = hmac(prk, block);
    OPENSSL_cleanse(block.data(), block.size());
    out.insert(out.end(), t.begin(), t.end());
  }
  OPENSSL_cleanse(t.data(), t.size());
  out.resize(length);
  return Secret(std::move(out));
}

// The salt is the HMAC key and the labeled input its message, so the result is 32 bytes whatever
// the input's size.
Secret labeled_extract(const std::string& suite, std::string_view salt, std::string_view label, std::string_view ikm) {
  std::string labeled = concat({"HPKE-v1", suite, label, ikm});
  Secret out(hmac(salt, labeled));
  OPENSSL_cleanse(labeled.data(), labeled.size());
  return out;
}

Secret labeled_expand(const std::string& suite, std::string_view prk, std::string_view label, std::string_view info,
                      size_t length) {
  // The length is part of the input, so asking for 12 and for 32 bytes under one label gives
  // unrelated outputs, not one cut from the other. The temporary from i2osp2 lives until concat
  // has returned.
  std::string labeled = concat({i2osp2(length), "HPKE-v1", suite, label, info});
  Secret out = expand(prk, labeled, length);
  OPENSSL_cleanse(labeled.data(), labeled.size());
  return out;
}

using Pkey = std::unique_ptr<EVP_PKEY, KeyFree>;

// Null when OpenSSL refuses the key; dh and public_half accept that null and return none, so
// callers pass the result on unchecked.
Pkey public_object(const Key& k) {
  return Pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, k.data(), k.size()));
}

// Read alone, OpenSSL computes the public half (a scalar multiplication).
Pkey private_object(const Key& k) {
  return Pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, k.data(), k.size()));
}

// The halves must belong together, and nothing here compares them: agreements use the private
// half, while the KEM context is built from the public key that Own stores.
Pkey pair_object(const Key& private_key, const Key& public_key) {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
      EVP_PKEY_CTX_new_from_name(nullptr, "X25519", nullptr), EVP_PKEY_CTX_free);
  // The casts only satisfy OpenSSL's parameter type, which isn't const; the import reads the keys.
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, const_cast<uint8_t*>(private_key.data()), 32),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<uint8_t*>(public_key.data()), 32),
      OSSL_PARAM_END};
  EVP_PKEY* out = nullptr;
  if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &out, EVP_PKEY_KEYPAIR, params) != 1)
    return nullptr;
  return Pkey(out);
}

std::optional<Key> public_half(EVP_PKEY* key) {
  Key out{};
  size_t length = out.size();
  if (!key || EVP_PKEY_get_raw_public_key(key, out.data(), &length) != 1 || length != 32) return std::nullopt;
  return out;
}

// X25519 of an own key with a peer's public key; an all-zero result (a
// low-order point) is refused.
std::optional<Secret> dh(EVP_PKEY* own, EVP_PKEY* peer) {
  // Covers keys that failed to load, an Own whose pair was refused included.
  if (!own || !peer) return std::nullopt;
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(own, nullptr), EVP_PKEY_CTX_free);
  Bytes out(32);
  size_t length = out.size();
  // OpenSSL's own check of the peer's key is left out: the all-zero
  // result below is the check the KEM asks for.
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer_ex(ctx.get(), peer, 0) != 1 ||
      EVP_PKEY_derive(ctx.get(), out.data(), &length) != 1 || length != 32)
    return std::nullopt;
  if (std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0; })) return std::nullopt;
  return Secret(std::move(out));
}

// ExtractAndExpand of the key agreements and the KEM context.
Secret extract_and_expand(const Secret& dh1, const Secret* dh2, std::string_view kem_context) {
  // Without dh2 the part is empty, so base mode extracts from 32 bytes and auth mode from 64, dh1
  // first. The receiver must join them in the same order.
  std::string dh = concat({view(dh1.bytes()), dh2 ? view(dh2->bytes()) : std::string_view()});
  auto prk = labeled_extract(kem_suite(), "", "eae_prk", dh);
  OPENSSL_cleanse(dh.data(), dh.size());
  return labeled_expand(kem_suite(), view(prk.bytes()), "shared_secret", kem_context, 32);
}

// Fetched once and shared by all contexts; seal and open check for null before using it.
const EVP_CIPHER* chacha20_poly1305() {
  static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr);
  return cipher;
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Feeds `in` through the cipher in pieces an int can count; `out` null
// feeds associated data.
bool update(EVP_CIPHER_CTX* ctx, unsigned char* out, std::string_view in, bool encrypt) {
  // Empty input makes no call at all, so empty associated data or an empty message simply passes.
  while (!in.empty()) {
    // An input of 3,000,000,000 bytes goes in as two pieces of 1,073,741,823 and one of
    // 852,516,354.
    const int n = static_cast<int>(std::min<size_t>(in.size(), INT_MAX / 2));
    int written = 0;
    if ((encrypt ? EVP_EncryptUpdate(ctx, out, &written, bytes(in), n)
                 : EVP_DecryptUpdate(ctx, out, &written, bytes(in), n)) != 1)
      return false;
    if (out) out += written;
    in.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

// The bytes held so far are wiped before the move releases them. The self-check keeps an
// assignment to itself from wiping the value it should keep.
Secret& Secret::operator=(Secret&& other) noexcept {
  if (this != &other) {
    OPENSSL_cleanse(bytes_.data(), bytes_.size());
    bytes_ = std::move(other.bytes_);
    other.bytes_.clear();
  }
  return *this;
}

Secret::~Secret() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

// Doesn't touch the sequence number: the same exporter context and length give the same secret at
// any time, and on both sides.
Secret Context::export_secret(std::string_view exporter_context, size_t length) const {
  return labeled_expand(hpke_suite(), view(exporter_secret_.bytes()), "sec", exporter_context, length);
}

std::array<uint8_t, 12> Context::nonce() const {
  std::array<uint8_t, 12> out{};
  std::copy(base_nonce_.bytes().begin(), base_nonce_.bytes().end(), out.begin());
  // The sequence number is XORed in big-endian order into the last eight bytes. For 258 (0x0102),
  // out[11] is XORed with 2 and out[10] with 1; number 0 leaves the base nonce unchanged.
  for (int i = 0; i < 8; ++i) out[11 - i] ^= static_cast<uint8_t>(seq_ >> (8 * i));
  return out;
}

Result<std::string> Context::seal(std::string_view aad, std::string_view plaintext) {
  // The last value is never used, so the increment below can't wrap to 0 and bring back a nonce
  // already used under this key.
  if (seq_ == std::numeric_limits<uint64_t>::max()) return std::unexpected(Error::limit_reached);
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  const auto n = nonce();
  // Ciphertext and tag share one buffer: 5 bytes of plaintext give 21, with the tag at offset 5.
  std::string out(plaintext.size() + tag_length, '\0');
  auto* at = reinterpret_cast<unsigned char*>(out.data());
  int last = 0;
  // The order is fixed by the cipher: associated data before plaintext, and the tag can be read
  // only after the final call.
  if (!ctx || !chacha20_poly1305() ||
      EVP_EncryptInit_ex2(ctx.get(), chacha20_poly1305(), key_.bytes().data(), n.data(), nullptr) != 1 ||
      !update(ctx.get(), nullptr, aad, true) || !update(ctx.get(), at, plaintext, true) ||
      EVP_EncryptFinal_ex(ctx.get(), at + plaintext.size(), &last) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, tag_length, at + plaintext.size()) != 1)
    return std::unexpected(Error::unusable_key);
  // Reached only on success; a failed seal returns no ciphertext and keeps its number for the next
  // one.
  ++seq_;
  return out;
}

Result<std::string> Context::open(std::string_view aad, std::string_view ciphertext) {
  if (seq_ == std::numeric_limits<uint64_t>::max()) return std::unexpected(Error::limit_reached);
  // Also keeps the subtraction below from wrapping. Exactly 16 bytes is valid and stands for an
  // empty message.
  if (ciphertext.size() < tag_length) return std::unexpected(Error::cant_open);
  const auto body = ciphertext.substr(0, ciphertext.size() - tag_length);
  std::array<unsigned char, tag_length> tag{};
  std::copy(ciphertext.end() - tag_length, ciphertext.end(), tag.begin());
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  const auto n = nonce();
  std::string out(body.size(), '\0');
  auto* at = reinterpret_cast<unsigned char*>(out.data());
  int last = 0;
  // The final call compares the tag, so until it succeeds `out` holds unauthenticated plaintext,
  // which the failure branch wipes instead of returning.
  if (!ctx || !chacha20_poly1305() ||
      EVP_DecryptInit_ex2(ctx.get(), chacha20_poly1305(), key_.bytes().data(), n.data(), nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, tag_length, tag.data()) != 1 ||
      !update(ctx.get(), nullptr, aad, false) || !update(ctx.get(), at, body, false) ||
      EVP_DecryptFinal_ex(ctx.get(), at + body.size(), &last) != 1) {
    OPENSSL_cleanse(out.data(), out.size());
    return std::unexpected(Error::cant_open);
  }
  // A rejected ciphertext doesn't get here, so the genuine next message still opens after it.
  ++seq_;
  return out;
}

// The key object and the agreements with the last few peers, in slots
// taken in turn.
struct Own::Kept {
  // Set in Own's constructor and not replaced afterwards, so it is read without the lock, which
  // guards the two members after it.
  Pkey object;
  std::mutex lock;
  // An empty Secret marks a slot not yet filled.
  std::array<std::pair<Key, Secret>, 32> agreements;
  // The slot to overwrite next, from 0 to 31 and then 0 again.
  size_t next = 0;
};

// A refused pair leaves a null object; the constructor reports nothing, and the first agreement
// returns none.
Own::Own(const Key& private_key, const Key& public_key) : kept_(std::make_shared<Kept>()), public_(public_key) {
  kept_->object = pair_object(private_key, public_key);
}

// Borrowed: the pointer is good only while some copy of this Own lives.
EVP_PKEY* Own::object() const { return kept_->object.get(); }

std::optional<Secret> Own::agreement(const Key& peer) const {
  {
    std::lock_guard hold(kept_->lock);
    // An unfilled slot has an all-zero key, so without the emptiness test an all-zero peer would
    // match it and get an empty secret. The caller gets a copy, since the slot may be overwritten
    // once the lock is released.
    for (const auto& [key, secret] : kept_->agreements)
      if (!secret.bytes().empty() && key == peer) return Secret(secret.bytes());
  }
  // Computed outside the lock so other threads aren't held up. Two threads that miss on the same
  // peer both compute it and may fill two slots with the same value, which does no harm.
  auto made = dh(object(), public_object(peer).get());
  if (!made) return std::nullopt;
  std::lock_guard hold(kept_->lock);
  // The assignment wipes the secret it replaces. With 32 slots filled, the next new peer takes the
  // place of the one stored first, however recently that was used.
  kept_->agreements[kept_->next] = {peer, Secret(made->bytes())};
  kept_->next = (kept_->next + 1) % kept_->agreements.size();
  return made;
}

std::optional<Key> public_of(const Key& private_key) { return public_half(private_object(private_key).get()); }

// The same input always gives the same key. The result is a plain array that doesn't wipe itself,
// so that is left to the caller.
Key derive_private(std::string_view ikm) {
  auto prk = labeled_extract(kem_suite(), "", "dkp_prk", ikm);
  auto sk = labeled_expand(kem_suite(), view(prk.bytes()), "sk", "", 32);
  Key out{};
  std::copy(sk.bytes().begin(), sk.bytes().end(), out.begin());
  return out;
}

void KeyFree::operator()(evp_pkey_st* key) const { EVP_PKEY_free(key); }

Result<Ephemeral> ephemeral_of(const Key& private_key) {
  auto object = private_object(private_key);
  auto public_key = public_half(object.get());
  if (!public_key) return std::unexpected(Error::unusable_key);
  return Ephemeral{std::move(object), *public_key};
}

Result<Ephemeral> fresh_ephemeral() {
  Key skE{};
  if (RAND_bytes(skE.data(), static_cast<int>(skE.size())) != 1) return std::unexpected(Error::no_random);
  auto made = ephemeral_of(skE);
  // Runs before the result is returned, so the stack copy is wiped whether or not the pair could
  // be made.
  OPENSSL_cleanse(skE.data(), skE.size());
  return made;
}

// A given ephemeral key bypasses the pool; an error from either source is passed on unchanged.
Result<Encapsulated> encap(const Key& peer_public, const Own* own, const std::optional<Key>& ephemeral) {
  auto pair = ephemeral ? ephemeral_of(*ephemeral) : Pool::process().take();
  if (!pair) return std::unexpected(pair.error());
  return encap(peer_public, own, std::move(*pair));
}

Result<Encapsulated> encap(const Key& peer_public, const Own* own, Ephemeral ephemeral) {
  const Key pkE = ephemeral.public_key;
  auto dh1 = dh(ephemeral.object.get(), public_object(peer_public).get());
  // Used once: wiped now rather than with the rest of the seal.
  ephemeral.object.reset();
  if (!dh1) return std::unexpected(Error::unusable_key);
  // The KEM context is both public keys, 64 bytes; auth mode below appends the sender's static key
  // for 96. decap must build the same bytes in the same order.
  if (!own) return Encapsulated{pkE, extract_and_expand(*dh1, nullptr, concat({view(pkE), view(peer_public)}))};
  auto dh2 = own->agreement(peer_public);
  if (!dh2) return std::unexpected(Error::unusable_key);
  return Encapsulated{pkE,
                      extract_and_expand(*dh1, &*dh2, concat({view(pkE), view(peer_public), view(own->public_key())}))};
}

// Reaches encap's secret from the other side: own private key with `enc` equals ephemeral private
// key with own public key. The context lists enc, receiver, then sender, as encap does.
Result<Secret> decap(const Key& enc, const Own& own, const Key* peer_public) {
  auto dh1 = dh(own.object(), public_object(enc).get());
  if (!dh1) return std::unexpected(Error::unusable_key);
  if (!peer_public) return extract_and_expand(*dh1, nullptr, concat({view(enc), view(own.public_key())}));
  auto dh2 = own.agreement(*peer_public);
  if (!dh2) return std::unexpected(Error::unusable_key);
  return extract_and_expand(*dh1, &*dh2, concat({view(enc), view(own.public_key()), view(*peer_public)}));
}

Context key_schedule(Mode mode, const Secret& shared_secret, std::string_view info) {
  // Without a pre-shared key its id is empty, and so is its hash's input.
  static const Secret psk_id_hash = labeled_extract(hpke_suite(), "", "psk_id_hash", "");
  auto info_hash = labeled_extract(hpke_suite(), "", "info_hash", info);
  const char mode_byte = static_cast<char>(mode);
  // One mode byte and two 32-byte hashes, 65 bytes: a different mode or info changes all three
  // outputs below.
  const std::string context =
      concat({std::string_view(&mode_byte, 1), view(psk_id_hash.bytes()), view(info_hash.bytes())});
  // The shared secret takes the salt's place, and the input is empty because there is no
  // pre-shared key.
  auto secret = labeled_extract(hpke_suite(), view(shared_secret.bytes()), "secret", "");
  const auto prk = view(secret.bytes());
  // The lengths are fixed by their users: the cipher reads 32 key bytes without being told a size,
  // and nonce() fills 12.
  return Context(labeled_expand(hpke_suite(), prk, "key", context, 32),
                 labeled_expand(hpke_suite(), prk, "base_nonce", context, 12),
                 labeled_expand(hpke_suite(), prk, "exp", context, 32));
}

Result<Sender> setup_base_sender(const Key& peer_public, std::string_view info, const std::optional<Key>& ephemeral) {
  auto kem = encap(peer_public, nullptr, ephemeral);
  if (!kem) return std::unexpected(kem.error());
  return Sender{kem->enc, key_schedule(Mode::base, kem->shared_secret, info)};
}

Result<Sender> setup_auth_sender(const Key& peer_public, const Key& own_private, std::string_view info,
                                 const std::optional<Key>& ephemeral) {
  const auto own_public = public_of(own_private);
  if (!own_public) return std::unexpected(Error::unusable_key);
  // Lives for this call only, so the agreement it keeps isn't reused by later setups.
  const Own pair{own_private, *own_public};
  auto kem = encap(peer_public, &pair, ephemeral);
  if (!kem) return std::unexpected(kem.error());
  return Sender{kem->enc, key_schedule(Mode::auth, kem->shared_secret, info)};
}

Result<Context> setup_base_receiver(const Key& enc, const Key& own_private, std::string_view info) {
  const auto own_public = public_of(own_private);
  if (!own_public) return std::unexpected(Error::unusable_key);
  auto shared = decap(enc, Own{own_private, *own_public}, nullptr);
  if (!shared) return std::unexpected(shared.error());
  return key_schedule(Mode::base, *shared, info);
}

// A wrong but usable peer_public isn't noticed here: a Context comes back whose keys differ from
// the sender's, and its first open fails with cant_open.
Result<Context> setup_auth_receiver(const Key& enc, const Key& own_private, const Key& peer_public,
                                    std::string_view info) {
  const auto own_public = public_of(own_private);
  if (!own_public) return std::unexpected(Error::unusable_key);
  auto shared = decap(enc, Own{own_private, *own_public}, &peer_public);
  if (!shared) return std::unexpected(shared.error());
  return key_schedule(Mode::auth, *shared, info);
}

// Each call makes a new context, so the message goes out under sequence number 0. A caller who
// fixes `ephemeral` must not repeat it for another message with the same peer, own key and info,
// as key and nonce would repeat too.
Result<Sealed> seal(const Key& peer_public, const Own* own, std::string_view info, std::string_view aad,
                    std::string_view plaintext, const std::optional<Key>& ephemeral) {
  auto kem = encap(peer_public, own, ephemeral);
  if (!kem) return std::unexpected(kem.error());
  // The mode follows `own`, the same condition by which encap chose one agreement or two.
  auto context = key_schedule(own ? Mode::auth : Mode::base, kem->shared_secret, info);
  auto ct = context.seal(aad, plaintext);
  if (!ct) return std::unexpected(ct.error());
  return Sealed{kem->enc, std::move(*ct)};
}

// An `enc` or peer key that gives no agreement ends in unusable_key; a wrong info, aad, key or
// altered ciphertext shows only at the tag, as cant_open.
Result<std::string> open(const Key& enc, const Own& own, const Key* peer_public, std::string_view info,
                         std::string_view aad, std::string_view ciphertext) {
  auto shared = decap(enc, own, peer_public);
  if (!shared) return std::unexpected(shared.error());
  auto context = key_schedule(peer_public ? Mode::auth : Mode::base, *shared, info);
  return context.open(aad, ciphertext);
}

}  // namespace hpke

// Pairing Macs by invitation, making device records and moving to a new
// room when a device goes.
#include <string>

#include "cloud/room/internal/read.h"
#include "cloud/room/room.h"
#include "common/base64.h"
#include "common/relay_labels.h"

namespace cloud::room {

using Json = nlohmann::json;

namespace {

// In seconds, like clock(). An invitation made at 1000 ends at 4600, and pair() already refuses it
// at 4600 itself.
constexpr int64_t kOfferSeconds = 3600;
// The fifth wrong code still hears "wrong_code" but drops the offer, so a sixth try hears
// "expired".
constexpr uint32_t kMaxTries = 5;
// The "full" sentence in refusal_message spells this number out, so the two change together.
constexpr size_t kMaxMacs = 3;

// Returns views of string literals, so the result never dangles. A reason without its own line,
// such as "error" from pair(), gets the general sentence.
std::string_view refusal_message(std::string_view reason) {
  if (reason == "expired") return "That invitation has expired. Vorn makes a new one.";
  if (reason == "wrong_code") return "That code isn't right.";
  if (reason == "not_a_mac") return "Only a Mac pairs this way.";
  if (reason == "full") return "Di duver already has 3 Macs paired. Remove one first.";
  return "Not allowed.";
}

// Equal lengths of hexadecimal digests, compared without an early end.
bool same_digest(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // OR keeps every differing bit, so one mismatch anywhere leaves diff non-zero to the end.
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// URL-safe base64 without padding.
std::string url_base64(const seal::PublicKey& key) {
  std::string text = base64::encode(std::span<const uint8_t>(key));
  while (!text.empty() && text.back() == '=') text.pop_back();
  // '+' and '/' have meanings of their own in a link's query, as does the '=' stripped above.
  for (auto& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return text;
}

}  // namespace

// Sealing binds this text to the blob, so whoever opens it must build the same bytes, the NUL
// included.
std::string invite_aad(std::string_view pair_id) {
  std::string aad(relay_labels::invitation);
  aad.push_back('\0');
  aad.append(pair_id);
  return aad;
}

// The one-time code leaves only inside the sealed link; the identity keeps just its hash, which
// pair() compares against. There is one offer at a time: a second invite replaces the first, whose
// code then stops working, and starts the tries at 0 again. Nothing is stored unless sealing
// succeeded.
std::expected<Json, seal::SealError> Room::invite(std::string_view mac_key, std::string_view pair_id) {
  auto key = seal::public_key(mac_key);
  if (!key) return std::unexpected(key.error());
  auto code = seal::random_hex(16);
  if (!code) return std::unexpected(code.error());
  int64_t expires_at = clock() + kOfferSeconds;
  std::string link = "vorn-pair:v1?room=" + identity.room + "&mac=" + url_base64(keys.public_key()) + "&otc=" + *code +
                     "&relay=" + relay + "&exp=" + std::to_string(expires_at);
  Json plain{{"invite", link}, {"name", "Vorn Cloud"}, {"version", facts.version}};
  auto sealed = seal::seal_blob(relay_labels::invitation, invite_aad(pair_id), plain.dump(), *key, &keys);
  if (!sealed) return std::unexpected(sealed.error());
  identity.pairing = store::Pairing{std::string(pair_id), seal::sha256_hex(*code), expires_at, 0};
  dirty = true;
  return Json{{"pair_id", pair_id}, {"host_key", keys.public_b64()}, {"enc", sealed->enc}, {"ct", sealed->ct}};
}

// Until the envelope opens, is a pair_request and carries a usable key, there is nobody to seal an
// answer to, so those failures return nothing. After that each refusal is answered. The offer is
// checked in the order present, in time, right code, and only then are the device's kind and the
// number of Macs looked at.
Outs Room::pair(const seal::Envelope& envelope) {
  auto plain = seal::open(envelope, keys);
  if (!plain) return {};
  auto message = wire::Message::from_phone_json(*plain);
  if (!message || message->type != "pair_request") return {};
  auto hpke_key = message->str("hpke_key");
  if (!hpke_key) return {};
  auto key = seal::public_key(*hpke_key);
  if (!key) return {};

  // Marks the identity dirty because most refusals have just changed the offer: a counted try or a
  // dropped offer has to be saved, or a restart would bring it back.
  auto refuse = [&](std::string_view reason) -> Outs {
    dirty = true;
    auto out =
        reply(envelope.from, *key, "pair_refused", Json{{"reason", reason}, {"message", refusal_message(reason)}});
    if (!out) return {};
    return {std::move(*out)};
  };

  int64_t now = clock();
  // A reference, so the resets and the try count below change the identity itself.
  auto& offer = identity.pairing;
  if (!offer) return refuse("expired");
  if (now >= offer->expires_at) {
    offer.reset();
    return refuse("expired");
  }
  if (!same_digest(seal::sha256_hex(message->str("otc").value_or("")), offer->otc_hash)) {
    if (++offer->tries >= kMaxTries) offer.reset();
    return refuse("wrong_code");
  }
  // The right code uses the offer up before the remaining checks. A Mac refused as "full"
  // therefore needs a new invitation after one is removed.
  offer.reset();
  if (message->str("device_kind") != "mac") return refuse("not_a_mac");
  size_t macs = 0;
  for (const auto& device : identity.devices) macs += device.kind == "mac";
  if (macs >= kMaxMacs) return refuse("full");

  auto made = new_device(clock, "mac", device_name(message->str("device_name").value_or("Mac")), *hpke_key,
                         std::nullopt, std::nullopt);
  if (!made) return refuse("error");
  auto& [device, token] = *made;
  Outs outs;
  // Comes before pair_ok because the driver sends in order: the relay hears of the device before
  // the Mac holds its token. The relay gets only the token's hash; the token itself travels in the
  // sealed reply.
  outs.push_back(Op{Json{{"op", "add_device"},
                         {"device_id", device.device_id},
                         {"token_hash", device.token_hash},
                         {"push_token", nullptr},
                         {"kind", "mac"}}});
  if (auto out = reply(envelope.from, *key, "pair_ok",
                       Json{{"device_id", device.device_id}, {"device_token", token}, {"mac_name", "Vorn Cloud"}})) {
    outs.push_back(std::move(*out));
  }
  // Moved last, since both messages above read from it.
  identity.devices.push_back(std::move(device));
  dirty = true;
  return outs;
}

// The plain token is returned beside the record and isn't kept in it; the record has only the
// hash, so the caller must pass the token on now or lose it.
std::expected<std::pair<store::Device, std::string>, seal::SealError> Room::new_device(
    const Clock& clock, std::string kind, std::string name, std::string hpke_key,
    std::optional<std::string> signing_key, std::optional<std::string> via) {
  auto token = seal::random_hex(32);
  if (!token) return std::unexpected(token.error());
  auto id = seal::random_hex(16);
  if (!id) return std::unexpected(id.error());
  store::Device device;
  device.device_id = std::move(*id);
  device.kind = std::move(kind);
  device.name = std::move(name);
  device.hpke_key = std::move(hpke_key);
  device.signing_key = std::move(signing_key);
  device.token_hash = seal::sha256_hex(*token);
  device.paired_at = clock();
  device.via = std::move(via);
  return std::pair{std::move(device), std::move(*token)};
}

// Both the new identity and its key pair are made first, so a failure leaves the old room
// untouched. The devices are then told while identity and keys still belong to the old room, the
// one they know. Only afterwards are the fields switched.
Outs Room::rekey(std::string_view reason) {
  auto fresh = store::HostIdentity::fresh();
  if (!fresh) return {};
  auto fresh_keys = fresh->key_pair();
  if (!fresh_keys) return {};
  Outs outs;
  for (const auto& device : std::vector(identity.devices)) {
    Json body{{"device_id", device.device_id},
              {"reason", reason},
              {"mac_key", fresh_keys->public_b64()},
              {"room", fresh->room}};
    if (auto out = send(device, "rekey", body)) outs.push_back(std::move(*out));
  }
  // Must run before the assignments below overwrite these values. The old room stays listed for
  // 86400 seconds, one day.
  identity.retired.push_back(store::Retired{identity.room, identity.owner_secret, identity.key, clock() + 86400});
  identity.room = fresh->room;
  identity.owner_secret = fresh->owner_secret;
  identity.key = fresh->key;
  identity.opened = false;
  // Has to change together with identity.key, as both describe the same pair.
  keys = std::move(*fresh_keys);
  dirty = true;
  readd_all = true;
  return outs;
}

std::string device_name(std::string_view name, size_t limit) {
  std::string clean;
  for (auto [c, bytes] : read::scalars(name)) {
    // Drops the control ranges 0x00-0x1F and 0x7F-0x9F before the cut, so they don't use up the
    // limit: "A\tBC" with a limit of 2 gives "AB".
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) continue;
    clean.append(bytes);
  }
  return read::first_chars(clean, limit);
}

}  // namespace cloud::room

/*
 * Turns the cloud machine's identity into the text of host.json and back. Loading parses the text,
 * decodes it through the record tables and then checks that the private key can be used; saving
 * builds the JSON by hand, in the tables' order, and passes it to write_private. A new field of
 * the identity, a device or a bring-back request therefore has to be added both to its table and
 * to the hand-written writer, or it is lost on one of the two ways. Nothing here keeps state
 * between calls.
 */
#include "cloud/store/host.h"

#include <cerrno>
#include <cstring>
#include <fmt/format.h>

#include "base/files/files.h"
#include "base/json/decode.h"
#include "base/json/encode.h"
#include "base/json/read.h"
#include "base/json/write.h"
#include "cloud/store/store.h"

namespace cloud::store {

// The pointer only selects the table for the type and is never read. Keys listed with `field` may
// be missing from the file; a missing `required` one fails the whole load.
auto json_record(const Device*) {
  return json::record("Device", json::required("device_id", &Device::device_id), json::required("kind", &Device::kind),
                      json::required("name", &Device::name), json::required("hpke_key", &Device::hpke_key),
                      json::field("signing_key", &Device::signing_key),
                      json::required("token_hash", &Device::token_hash), json::field("last_seq", &Device::last_seq),
                      json::required("paired_at", &Device::paired_at), json::field("via", &Device::via),
                      json::field("last_seen", &Device::last_seen));
}

// All four keys are required, so one incomplete entry makes the whole file fail to load.
auto json_record(const Retired*) {
  return json::record("Retired", json::required("room", &Retired::room),
                      json::required("owner_secret", &Retired::owner_secret), json::required("key", &Retired::key),
                      json::required("close_at", &Retired::close_at));
}

auto json_record(const Pairing*) {
  return json::record("Pairing", json::required("pair_id", &Pairing::pair_id),
                      json::required("otc_hash", &Pairing::otc_hash),
                      json::required("expires_at", &Pairing::expires_at), json::required("tries", &Pairing::tries));
}

auto json_record(const BackRequest*) {
  return json::record("BackRequest", json::required("request_id", &BackRequest::request_id),
                      json::required("project", &BackRequest::project), json::field("task_id", &BackRequest::task_id),
                      json::required("asked_at", &BackRequest::asked_at),
                      json::required("device_name", &BackRequest::device_name));
}

// The lists, the pairing offer and `opened` may be missing, but not the version, room, secret, key
// or count.
auto json_record(const HostIdentity*) {
  return json::record(
      "HostIdentity", json::required("v", &HostIdentity::v), json::required("room", &HostIdentity::room),
      json::required("owner_secret", &HostIdentity::owner_secret), json::required("key", &HostIdentity::key),
      json::required("seq", &HostIdentity::seq), json::field("devices", &HostIdentity::devices),
      json::field("retired", &HostIdentity::retired), json::field("pairing", &HostIdentity::pairing),
      json::field("back", &HostIdentity::back), json::field("opened", &HostIdentity::opened));
}

namespace {

using Ordered = nlohmann::ordered_json;

// Far above any real file (a device takes some 400 bytes).
constexpr std::size_t kFileCap = 4 << 20;

// Stands alone as the error text, without the path that the other load errors carry.
constexpr std::string_view kForeignKey = "host.json holds a key made here";

// Written by hand where the file keeps a null that the table's encoder
// would leave out.
Ordered device_json(const Device& d) {
  Ordered out = Ordered::object();
  out["device_id"] = d.device_id;
  out["kind"] = d.kind;
  out["name"] = d.name;
  out["hpke_key"] = d.hpke_key;
  // The key is written even when there is no value, as null.
  out["signing_key"] = json::or_null<Ordered>(d.signing_key);
  out["token_hash"] = d.token_hash;
  out["last_seq"] = d.last_seq;
  out["paired_at"] = d.paired_at;
  // Unlike signing_key, this key is absent when there is no value.
  if (d.via) out["via"] = *d.via;
  out["last_seen"] = d.last_seen;
  return out;
}

// Built by hand for task_id, which must appear as null when the request names no task.
Ordered back_json(const BackRequest& b) {
  Ordered out = Ordered::object();
  out["request_id"] = b.request_id;
  out["project"] = b.project;
  out["task_id"] = json::or_null<Ordered>(b.task_id);
  out["asked_at"] = b.asked_at;
  out["device_name"] = b.device_name;
  return out;
}

}  // namespace

// Has three outcomes: an identity, an empty optional when the file doesn't exist, and an error.
// The error's `invalid` flag tells content that can't be used from a file that couldn't be read.
std::expected<std::optional<HostIdentity>, LoadError> HostIdentity::load(const std::filesystem::path& path) {
  // Cleared first because the failure below is told apart by errno; an ENOENT left by an earlier
  // call could make another failure pass for a missing file.
  errno = 0;
  auto text = files::read(path, kFileCap);
  if (!text) {
    if (errno == ENOENT) return std::optional<HostIdentity>();
    return std::unexpected(LoadError{false, fmt::format("can't read {}: {}", path.string(), std::strerror(errno))});
  }
  // A repeated key is an error, so no choice between two values for the same secret is made
  // silently.
  auto value = json::parse(*text, json::Duplicates::refuse);
  if (!value) return std::unexpected(LoadError{true, fmt::format("{}: {}", path.string(), value.error())});
  // Only the object form: a record given as an array of its values is no host.json.
  auto identity = json::decode<HostIdentity>(*value, json::Rules{.other_shapes = false});
  if (!identity)
    return std::unexpected(LoadError{true, fmt::format("{}: {}", path.string(), identity.error().description())});
  // The pair is built only to prove that the key decodes, then dropped; callers get their own from
  // key_pair().
  if (!identity->key_pair()) return std::unexpected(LoadError{true, std::string(kForeignKey)});
  return std::optional<HostIdentity>(std::move(*identity));
}

// The ordered JSON type keeps keys as inserted, where the plain one would sort them, so the order
// of these assignments is the order in the file.
std::string HostIdentity::text() const {
  Ordered out = Ordered::object();
  out["v"] = v;
  out["room"] = room;
  out["owner_secret"] = owner_secret;
  out["key"] = key;
  out["seq"] = seq;
  out["devices"] = Ordered::array();
  for (const auto& d : devices) out["devices"].push_back(device_json(d));
  // The encoder will do here, since a retired room has no optional value that must show as null.
  out["retired"] = json::encode<Ordered>(retired);
  out["pairing"] = pairing ? json::encode<Ordered>(*pairing) : Ordered(nullptr);
  out["back"] = Ordered::array();
  for (const auto& b : back) out["back"].push_back(back_json(b));
  out["opened"] = opened;
  return json::pretty(out);
}

// The text holds the owner secret and the private key in the clear, hence the owner-only writer.
// The whole file is replaced on each save.
std::expected<void, std::error_code> HostIdentity::save(const std::filesystem::path& path) const {
  return write_private(path, text());
}

// Returns at the first failure, so a half-filled identity never gets out. Nothing is written to
// disk until the caller saves it; version, count and lists keep their defaults.
std::expected<HostIdentity, seal::SealError> HostIdentity::fresh() {
  auto room = seal::random_hex(16);
  if (!room) return std::unexpected(room.error());
  auto owner_secret = seal::random_hex(32);
  if (!owner_secret) return std::unexpected(owner_secret.error());
  auto keys = seal::KeyPair::generate();
  if (!keys) return std::unexpected(keys.error());
  HostIdentity out;
  out.room = std::move(*room);
  out.owner_secret = std::move(*owner_secret);
  // Only the private half is stored, as base64 text; key_pair() rebuilds the pair from it.
  out.key = keys->private_b64();
  return out;
}

// Decoded anew on every call, so it follows any change to `key` and fails if that text is no valid
// key.
std::expected<seal::KeyPair, seal::SealError> HostIdentity::key_pair() const {
  return seal::KeyPair::from_private_b64(key);
}

Device* HostIdentity::device(std::string_view device_id) {
  // The pointer goes into the `devices` vector, so adding or removing a device can leave it
  // dangling; use it before the list changes.
  for (auto& d : devices)
    if (d.device_id == device_id) return &d;
  return nullptr;
}

}  // namespace cloud::store

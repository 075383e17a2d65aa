// The room's state, frame and envelope intake, and the sending primitives.
#include <cstdio>
#include <limits>

#include "base/json/decode.h"
#include "base/json/encode.h"
#include "cloud/room/room.h"
#include "cloud/room/internal/read.h"

namespace cloud::room {

using Json = nlohmann::json;

namespace {

// Takes in what the relay delivers and seals what the room sends. A frame enters at `on_relay`; a
// delivered envelope goes on to `on_envelope`, which finds the sender, opens it, checks its
// sequence number and picks a handler by device kind and message type. Handlers return `Outs` and
// send nothing themselves. The sending methods number each message from the one counter in
// `identity`, seal it for the receiver's key and give none when that fails; sealed notices alone
// skip the counter.
bool is_mac(const store::Device& device) { return device.kind == "mac"; }

}  // namespace

Room::Room(store::HostIdentity identity, std::string relay, std::shared_ptr<Core> core, Clock clock, seal::KeyPair keys)
    : identity(std::move(identity)),
      relay(std::move(relay)),
      core(std::move(core)),
      clock(std::move(clock)),
      keys(std::move(keys)) {}

std::expected<Room, seal::SealError> Room::with_clock(store::HostIdentity identity, std::string relay,
                                                      std::shared_ptr<Core> core, Clock clock) {
  // The key pair is read before `identity` is moved from, and a failure here ends it before a
  // `Room` exists.
  auto keys = identity.key_pair();
  if (!keys) return std::unexpected(keys.error());
  return Room(std::move(identity), std::move(relay), std::move(core), std::move(clock), std::move(*keys));
}

Outs Room::on_relay(const Json& frame) {
  if (!frame.is_object()) return {};
  auto op = read::text(frame, "op");
  if (!op) return {};
  if (*op == "deliver") {
    auto it = frame.find("envelope");
    if (it == frame.end()) return {};
    // An envelope that doesn't decode is dropped without a reply, like any other malformed frame.
    auto envelope = json::decode<seal::Envelope>(*it, json::Rules{.other_shapes = false});
    if (!envelope) return {};
    return on_envelope(*envelope);
  }
  if (*op == "devices") {
    auto it = frame.find("devices");
    if (it == frame.end() || !it->is_array()) return {};
    for (const auto& entry : *it) {
      auto* device = identity.device(read::text_or(entry, "device_id"));
      if (!device) continue;
      // A device the relay lists without a time keeps the one it had.
      if (auto seen = read::integer(entry, "last_seen")) device->last_seen = *seen;
    }
    dirty = true;
    return {};
  }
  if (*op == "seen") {
    auto id = read::text_or(frame, "device_id");
    auto at = read::integer(frame, "at");
    dirty = true;
    auto* device = identity.device(id);
    if (!device) return {};
    // A frame without a time counts as seen now.
    device->last_seen = at ? *at : clock();
    if (!is_mac(*device)) return {};
    // Only a Mac coming into view is told things back; for a phone just the time is noted.
    return tell_back(id);
  }
  return {};
}

Outs Room::on_envelope(const seal::Envelope& envelope) {
  trace("an envelope from " + read::first_chars(envelope.from, 16));
  if (envelope.room != identity.room || envelope.to != "mac") return {};
  // A pairing sender is handled before the device lookup, since the lookup drops senders that
  // aren't in the list.
  if (envelope.from.starts_with("pairing:")) return pair(envelope);
  auto* found = identity.device(envelope.from);
  if (!found) return {};
  auto sender = seal::public_key(found->hpke_key);
  if (!sender) return {};
  // Opened against the key stored for the device named in `from`, not one supplied by the
  // envelope.
  auto plain = seal::open(envelope, keys, *sender);
  if (!plain) return {};
  // Phones go through their own parser, which can turn a message down by type.
  auto message = is_mac(*found) ? wire::Message::from_json(*plain) : wire::Message::from_phone_json(*plain);
  if (!message) {
    // Only a message of a kind phones may not send gets a reply. Other parse errors end silently.
    // Neither touches `last_seq`.
    if (message.error().kind != wire::WireError::Kind::NotAllowed) return {};
    return outcome(*found, "", "refused", "The phone can't send " + message.error().name + ". Nothing was sent.");
  }
  // Numbers must rise. With `last_seq` at 7, a second 7 is dropped; 9 is taken, and an 8 that
  // arrives later is dropped.
  if (message->seq <= found->last_seq) return {};
  // Noted before the handler runs, so the same message isn't handled again even if its handler
  // refuses it.
  found->last_seq = message->seq;
  dirty = true;
  heard_at = clock();
  // A copy: handlers change the device list.
  store::Device device = *found;
  const auto& type = message->type;
  if (is_mac(device)) {
    // "call" is the one message type acted on from a Mac.
    if (type == "call") return call(device, message->body);
    return {};
  }
  if (type == "answer") return answer(device, *message);
  if (type == "sign_in" || type == "sign_in_input" || type == "sign_in_cancel") return sign_in(device, *message);
  if (type == "task_start") return task_start(device, *message);
  if (type == "bring_back") return bring_back(device, *message);
  if (type == "diff_request") return diff(device, *message);
  return {};
}

// One counter serves all devices, so a single device sees rising numbers with gaps. Counting from
// 0, the first one given out is 1.
uint64_t Room::next_seq() { return ++identity.seq; }

std::optional<Out> Room::send(const store::Device& device, std::string_view type, const Json& body,
                              std::optional<Json> push) {
  // Checked before a number is taken, so an unreadable key uses none up.
  auto key = seal::public_key(device.hpke_key);
  if (!key) return std::nullopt;
  // A call's result to a Mac lives ten minutes, everything else sent here a day.
  uint64_t ttl = is_mac(device) && type == "result" ? 600 : 86400;
  // A body that isn't an object is sent as an empty one. The number stays used if sealing fails
  // below.
  wire::Message message{std::string(type), next_seq(), clock(), body.is_object() ? body : Json::object()};
  dirty = true;
  trace(std::string(type) + " to " + device.kind + " " + read::first_chars(device.device_id, 8));
  auto envelope = wire::seal_message(message, identity.room, "mac", device.device_id, ttl, *key, &keys);
  if (!envelope) return std::nullopt;
  return Send{std::move(*envelope), std::move(push)};
}

// For a receiver given by address and key instead of a device record. The message lives ten
// minutes and carries no push.
std::optional<Out> Room::reply(std::string_view to, const seal::PublicKey& key, std::string_view type,
                               const Json& body) {
  wire::Message message{std::string(type), next_seq(), clock(), body};
  auto envelope = wire::seal_message(message, identity.room, "mac", to, 600, key, &keys);
  if (!envelope) return std::nullopt;
  return Send{std::move(*envelope), std::nullopt};
}

std::optional<Out> Room::send_event(const store::Device& device, std::string_view name, const Json& data,
                                    uint64_t ttl_s) {
  auto key = seal::public_key(device.hpke_key);
  if (!key) return std::nullopt;
  // Events share one outer type; the name and data sit inside the body, and the caller chooses how
  // long it lives.
  wire::Message message{"event", next_seq(), clock(), Json{{"event", name}, {"data", data}}};
  dirty = true;
  trace("event " + std::string(name) + " to " + read::first_chars(device.device_id, 8));
  auto envelope = wire::seal_message(message, identity.room, "mac", device.device_id, ttl_s, *key, &keys);
  if (!envelope) return std::nullopt;
  return Send{std::move(*envelope), std::nullopt};
}

Outs Room::tell_macs(std::string_view name, const Json& data) {
  Outs outs;
  for (const auto& device : std::vector(identity.devices)) {
    if (!is_mac(device)) continue;
    // A Mac that can't be sealed for is skipped and the rest still get the event.
    if (auto out = send_event(device, name, data, 600)) outs.push_back(std::move(*out));
  }
  return outs;
}

void Room::keep(const std::string& question_id, std::string target, Json offer) {
  // The largest possible time keeps the age check in `answer` from turning a kept question away.
  // An entry with the same id is replaced.
  kept.insert_or_assign(question_id, Offered{std::move(target), std::move(offer), std::numeric_limits<int64_t>::max()});
}

std::vector<Json> Room::rejoin_ops() {
  // Both flags are read and flipped before the loop, so each takes effect for one call only.
  bool all = std::exchange(readd_all, false);
  bool first = !std::exchange(joined, true);
  std::vector<Json> ops;
  for (const auto& device : identity.devices) {
    // With `readd_all` set every device is added again; otherwise only the Macs, and only the
    // first time. For two Macs and a phone that gives two ops on the first call and none on the
    // second.
    if (!all && !(first && is_mac(device))) continue;
    ops.push_back({{"op", "add_device"},
                   {"device_id", device.device_id},
                   {"token_hash", device.token_hash},
                   {"push_token", nullptr},
                   {"kind", is_mac(device) ? "mac" : "phone"}});
  }
  return ops;
}

std::optional<seal::Envelope> Room::sealed_notice(const store::Device& phone, const Json& body) {
  auto key = seal::public_key(phone.hpke_key);
  if (!key) return std::nullopt;
  // Uses the fixed number 0 and leaves the counter alone, as the notice travels inside another
  // message's push.
  wire::Message message{"notice", 0, clock(), body.is_object() ? body : Json::object()};
  auto envelope = wire::seal_message(message, identity.room, "mac", phone.device_id, 86400, *key, &keys);
  if (!envelope) return std::nullopt;
  return std::move(*envelope);
}

Outs Room::notice_phones(const Json& notice) {
  Json status = last_status ? *last_status : empty_status();
  Outs outs;
  for (const auto& device : std::vector(identity.devices)) {
    if (is_mac(device) || !seal::public_key(device.hpke_key)) continue;
    std::optional<Json> push;
    auto sealed = sealed_notice(device, notice);
    auto collapse = seal::random_hex(16);
    // A push needs both the sealed notice and the collapse id. Lacking either, the status still
    // goes out without one.
    if (sealed && collapse) push = Json{{"notice", json::encode(*sealed)}, {"collapse_id", *collapse}};
    if (auto out = send(device, "status", status, std::move(push))) outs.push_back(std::move(*out));
  }
  return outs;
}

void trace(std::string_view line, const env::Env& env) {
  // Only the exact value "1" turns tracing on.
  if (env.get("VORN_HOST_TRACE") != "1") return;
  std::string text = "room: " + std::string(line) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace cloud::room

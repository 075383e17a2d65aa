// What reaches the cloud machine's room from the relay socket: frames as
// the relay sends them, and the plaintexts a paired Mac or phone may seal
// to it. The first byte picks the road: 'F' a frame, 'M' a message from the
// Mac, 'P' a message from the phone. The room starts afresh for each input
// with the keys of the relay corpus (common/tests/fixtures/relay/), so the
// corpus envelopes open.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "cloud/room/room.h"
#include "cloud/seal/seal.h"
#include "cloud/wire/wire.h"

namespace {

constexpr std::string_view kRoom = "0123456789abcdef0123456789abcdef";
constexpr std::string_view kHostKey = "jh3KklmtlA8ZYL6XjqmF/B92bzWREu0walcEN3NHxWQ=";
constexpr std::string_view kMacKey = "m86Inc6yQDdsNGQ3zEbU+OdtSGuQWzlUL9x9Axnb61Q=";
constexpr std::string_view kPhoneKey = "P7rIX1qxEQD+5Z/0bDmCeUaf7b9k/Lxh+AnHCUNh/8s=";
constexpr std::string_view kPhoneSigning =
    "BMqoJBYHgKTiOtjom2m8hdJ5LgDLEuqZ76BZgbyDP/Dhj+Ruo8jMG5TgSjMmdWbMxDzg8ZkCJQE0IDw9Vus3JjA=";

// A host that answers every call with an object naming what was asked.
class EchoCore : public cloud::room::Core {
 public:
  cloud::room::CallResult call(std::string_view method, nlohmann::json params) override {
    if (method == "task.changes") return nlohmann::json{{"changes", {{{"path", "a.c"}}}}};
    return nlohmann::json{{"method", method}, {"params", std::move(params)}};
  }
};

cloud::store::Device device(std::string id, std::string kind, std::string_view private_key) {
  cloud::store::Device d;
  d.device_id = std::move(id);
  d.kind = std::move(kind);
  d.name = d.kind;
  d.hpke_key = cloud::seal::KeyPair::from_private_b64(private_key)->public_b64();
  d.token_hash = cloud::seal::sha256_hex(d.device_id);
  if (d.kind != "mac") d.signing_key = std::string(kPhoneSigning);
  return d;
}

const cloud::room::Room& prototype() {
  static const cloud::room::Room room = [] {
    cloud::store::HostIdentity identity;
    identity.room = std::string(kRoom);
    identity.owner_secret = std::string(64, 'a');
    identity.key = std::string(kHostKey);
    identity.devices = {device("d1", "mac", kMacKey), device("d2", "phone", kPhoneKey)};
    identity.pairing = cloud::store::Pairing{"p", cloud::seal::sha256_hex("482913"), INT64_MAX, 0};
    auto made = cloud::room::Room::with_clock(std::move(identity), "relay.test", std::make_shared<EchoCore>(),
                                              [] { return int64_t{1'700'000'000}; });
    if (!made) std::abort();
    made->facts.projects = {nlohmann::json{{"name", "shop"}}};
    made->offer(
        nlohmann::json::parse(R"({"entries":[{"target":"t","needs_you":true,"question":{"id":"q","side_effects":false,)"
                              R"("choices":[{"key":1,"label":"Yes"},{"key":2,"label":"T","kind":"typed"}]}}]})"));
    made->keep("k", "t", nlohmann::json{{"choices", {{{"key", 1}, {"kind", "answer"}}}}, {"side_effects", false}});
    return std::move(*made);
  }();
  return room;
}

void check(const cloud::room::Outs& outs) {
  for (const auto& out : outs) {
    if (const auto* send = std::get_if<cloud::room::Send>(&out)) {
      if (send->envelope.room.empty() || send->envelope.from != "mac") std::abort();
    } else if (!std::get<cloud::room::Op>(out).op.is_object()) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  cloud::room::Room room = prototype();
  switch (data[0]) {
    case 'F': {
      auto frame = nlohmann::json::parse(rest, nullptr, false);
      if (frame.is_discarded()) return 0;
      check(room.on_relay(frame));
      break;
    }
    case 'M':
    case 'P': {
      bool mac = data[0] == 'M';
      auto sender = cloud::seal::KeyPair::from_private_b64(mac ? kMacKey : kPhoneKey);
      auto envelope = cloud::seal::seal(rest, kRoom, mac ? "d1" : "d2", "mac", 600, room.keys.public_key(), &*sender);
      if (!envelope) std::abort();
      check(room.on_envelope(*envelope));
      check(room.offer(nlohmann::json::object()));
      break;
    }
    default:
      break;
  }
  return 0;
}

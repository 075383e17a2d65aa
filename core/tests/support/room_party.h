// A Mac or phone of the cloud machine's room, as the room's tests play it:
// its own keys and rising `seq`, sealing messages to the room and opening
// what the room sealed to it.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <variant>

#include "cloud/room/room.h"
#include "cloud/seal/seal.h"
#include "cloud/wire/wire.h"
#include "common/base64.h"
#include "common/p256.h"

namespace support {

class RoomParty {
 public:
  // A party with fresh keys; a phone also gets a P-256 signing key.
  static RoomParty make(std::string device_id, std::string kind) {
    auto keys = cloud::seal::KeyPair::generate();
    EXPECT_TRUE(keys.has_value());
    RoomParty party(std::move(device_id), std::move(kind), std::move(*keys));
    if (party.kind != "mac") party.signer = p256::SigningKey::generate();
    return party;
  }

  // The device record the room keeps for this party.
  cloud::store::Device device() const {
    cloud::store::Device d;
    d.device_id = device_id;
    d.kind = kind;
    d.name = kind == "mac" ? "Work Mac" : "Phone";
    d.hpke_key = keys.public_b64();
    if (signer) d.signing_key = base64::encode(signer->public_key());
    d.token_hash = cloud::seal::sha256_hex("token of " + device_id);
    return d;
  }

  // The next message of this party, its `seq` one above the last.
  cloud::wire::Message message(std::string type, nlohmann::json body = nlohmann::json::object(),
                               int64_t sent_at = 1000) {
    return cloud::wire::Message{std::move(type), ++seq, sent_at, std::move(body)};
  }

  // `message` with the signature a phone's Face ID gives over the bytes
  // `bytes_of` builds from it.
  template <class BytesOf>
  cloud::wire::Message signed_message(cloud::wire::Message message, const std::string& room, BytesOf bytes_of) {
    auto bytes = bytes_of(room, message);
    EXPECT_TRUE(bytes.has_value());
    auto signature = signer->sign(bytes.value_or(""));
    message.body["signature"] = base64::encode(signature.value_or(""));
    return message;
  }

  cloud::seal::Envelope envelope(const cloud::wire::Message& message, const std::string& room,
                                 const cloud::seal::PublicKey& host) const {
    auto sealed = cloud::wire::seal_message(message, room, device_id, "mac", 600, host, &keys);
    EXPECT_TRUE(sealed.has_value());
    return *sealed;
  }

  // The message inside an out sealed to this party; none when the out is
  // an op or addressed elsewhere, or doesn't open.
  std::optional<cloud::wire::Message> open(const cloud::room::Out& out, const cloud::seal::PublicKey& host) const {
    const auto* send = std::get_if<cloud::room::Send>(&out);
    if (!send || send->envelope.to != device_id) return std::nullopt;
    auto plain = cloud::seal::open(send->envelope, keys, host);
    if (!plain) return std::nullopt;
    auto message = cloud::wire::Message::from_json(*plain);
    if (!message) return std::nullopt;
    return *message;
  }

  std::string device_id;
  std::string kind;
  cloud::seal::KeyPair keys;
  std::optional<p256::SigningKey> signer;
  uint64_t seq = 0;

 private:
  RoomParty(std::string device_id, std::string kind, cloud::seal::KeyPair keys)
      : device_id(std::move(device_id)), kind(std::move(kind)), keys(std::move(keys)) {}
};

}  // namespace support

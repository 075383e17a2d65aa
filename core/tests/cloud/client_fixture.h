// The Mac's cloud client paired with a cloud machine's room held in the
// test: the client's vault (in memory) links it to the room, the room knows
// it as a paired Mac, and `pump` carries the client's queued frames to the
// room and the room's answers back, as the relay would. The client's clock
// stands still until the test moves it.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "base/json/decode.h"
#include "base/json/encode.h"
#include "cloud/client/client.h"
#include "cloud/room/room.h"
#include "cloud/store/vault.h"
#include "cloud/wire/wire.h"
#include "control_standin.h"
#include "support/room_fake_core.h"

namespace cloud_test {

using Json = nlohmann::json;
using namespace std::chrono_literals;

inline constexpr const char* kDevice = "0123456789abcdef0123456789abcdef";

// A vault store the test can look into while the client owns it.
class SharedVault final : public cloud::store::VaultStore {
 public:
  explicit SharedVault(std::shared_ptr<cloud::store::MemoryVault> held) : held_(std::move(held)) {}
  std::expected<std::optional<cloud::store::Vault>, std::string> load() override { return held_->load(); }
  std::expected<void, std::string> save(const cloud::store::Vault& vault) override { return held_->save(vault); }
  std::expected<void, std::string> forget() override { return held_->forget(); }

 private:
  std::shared_ptr<cloud::store::MemoryVault> held_;
};

class PairedMac : public ::testing::Test {
 protected:
  PairedMac() {
    auto identity = cloud::store::HostIdentity::fresh();
    auto fresh = cloud::store::Vault::fresh();
    EXPECT_TRUE(identity && fresh);
    auto keys = fresh->key_pair();
    mac_key = keys->public_key();
    cloud::store::Device mac{.device_id = kDevice,
                             .kind = "mac",
                             .name = "Work Mac",
                             .hpke_key = keys->public_b64(),
                             .token_hash = cloud::seal::sha256_hex("token")};
    identity->devices = {mac};
    auto made = cloud::room::Room::with_clock(std::move(*identity), "relay.test", core, [this] { return now; });
    EXPECT_TRUE(made);
    room.emplace(std::move(*made));
    fresh->machine = cloud::store::MachineLink{
        room->identity.room, room->keys.public_b64(), "http://127.0.0.1:9", kDevice, "token", 1, 0};
    (void)vault->save(*fresh);
    client = std::make_unique<cloud::client::Client>(
        std::make_unique<SharedVault>(vault),
        cloud::client::Options{.clock = &clock, .control = [this] { return control(); }});
  }

  std::expected<cloud::control::Control, cloud::client::CallError> control() {
    if (!control_standin) return std::unexpected(cloud::client::CallError("unreachable", "no control service"));
    return cloud::control::Control::for_mac(control_standin->url(), "tok");
  }

  void with_control() {
    auto made = services::control::Standin::start({.tls = false, .token = "tok"});
    ASSERT_TRUE(made) << made.error();
    control_standin = std::move(*made);
    control_standin->serve_in_background();
    control_standin->set_machine({{"state", "sleeping"}});
  }

  cloud::store::MachineLink link() { return *vault->load()->value().machine; }

  void host_here(bool here) { client->on_relay({{"op", "host"}, {"here", here}}); }

  // The room's envelope to this Mac as the relay delivers it.
  static Json deliver(const cloud::seal::Envelope& envelope) {
    return {{"op", "deliver"}, {"envelope", json::encode(envelope)}};
  }

  // A message from the cloud machine sealed to this Mac, as a deliver frame.
  Json from_host(const std::string& type, Json body, uint64_t seq, std::string room_id = "", std::string from = "mac",
                 std::string to = kDevice) {
    if (room_id.empty()) room_id = room->identity.room;
    cloud::wire::Message message{type, seq, now, std::move(body)};
    auto sealed = cloud::wire::seal_message(message, room_id, from, to, 600, mac_key, &room->keys);
    EXPECT_TRUE(sealed);
    return deliver(*sealed);
  }

  // Hands every queued frame to the room and what the room says to this
  // Mac back to the client; the frames taken.
  std::vector<Json> pump() {
    auto frames = std::exchange(*client->outbox.lock(), {});
    for (const auto& frame : frames) {
      auto envelope = json::decode<cloud::seal::Envelope>(frame.at("envelope"), {});
      EXPECT_TRUE(envelope);
      if (!envelope) continue;
      auto outs = room->on_envelope(*envelope);
      for (auto& out : std::exchange(room->queued, {})) outs.push_back(std::move(out));
      for (const auto& out : outs)
        if (const auto* send = std::get_if<cloud::room::Send>(&out); send && send->envelope.to == kDevice)
          client->on_relay(deliver(send->envelope));
    }
    return frames;
  }

  // Waits (generously) until the client queued a frame.
  bool queued() {
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (client->outbox.lock()->empty()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  // The message inside a queued frame, as the cloud machine opens it.
  cloud::wire::Message opened(const Json& frame) {
    auto envelope = json::decode<cloud::seal::Envelope>(frame.at("envelope"), {});
    auto plain = cloud::seal::open(*envelope, room->keys, mac_key);
    EXPECT_TRUE(plain);
    return cloud::wire::Message::from_json(plain.value_or("")).value_or(cloud::wire::Message{});
  }

  int64_t now = 1'700'000'000;
  clocks::Manual clock;
  std::shared_ptr<support::FakeCore> core = std::make_shared<support::FakeCore>();
  std::optional<cloud::room::Room> room;
  cloud::seal::PublicKey mac_key{};
  std::shared_ptr<cloud::store::MemoryVault> vault = std::make_shared<cloud::store::MemoryVault>();
  std::unique_ptr<services::control::Standin> control_standin;
  std::unique_ptr<cloud::client::Client> client;
};

}  // namespace cloud_test

// The room's test bench: a fresh host identity with one Mac and one phone
// paired, a fake host core, and a clock the test moves by hand.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "cloud/room/room.h"
#include "support/room_fake_core.h"
#include "support/room_party.h"

namespace support {

class RoomTest : public ::testing::Test {
 protected:
  RoomTest() {
    auto identity = cloud::store::HostIdentity::fresh();
    EXPECT_TRUE(identity.has_value());
    identity->devices = {mac.device(), phone.device()};
    auto made = cloud::room::Room::with_clock(std::move(*identity), "relay.test", core, [this] { return now; });
    EXPECT_TRUE(made.has_value());
    room.emplace(std::move(*made));
  }

  const cloud::seal::PublicKey& host() const { return room->keys.public_key(); }

  // `message` from `party`, sealed and taken in by the room.
  cloud::room::Outs deliver(RoomParty& party, const cloud::wire::Message& message) {
    return room->on_envelope(party.envelope(message, room->identity.room, host()));
  }

  // Each out that `party` opens, in order.
  std::vector<cloud::wire::Message> opened(const RoomParty& party, const cloud::room::Outs& outs) const {
    std::vector<cloud::wire::Message> got;
    for (const auto& out : outs) {
      if (auto m = party.open(out, host())) got.push_back(std::move(*m));
    }
    return got;
  }

  // The one out, opened by `party`.
  cloud::wire::Message only(const RoomParty& party, const cloud::room::Outs& outs) const {
    EXPECT_EQ(outs.size(), 1u);
    auto got = opened(party, outs);
    EXPECT_EQ(got.size(), 1u);
    return got.empty() ? cloud::wire::Message{} : got.front();
  }

  // The single outcome of a status sent to `party`.
  nlohmann::json outcome_of(const RoomParty& party, const cloud::room::Outs& outs) const {
    auto m = only(party, outs);
    EXPECT_EQ(m.type, "status");
    auto outcomes = m.body.value("outcomes", nlohmann::json::array());
    EXPECT_EQ(outcomes.size(), 1u);
    return outcomes.empty() ? nlohmann::json() : outcomes[0];
  }

  const cloud::store::Device& stored(const RoomParty& party) { return *room->identity.device(party.device_id); }

  int64_t now = 1'700'000'000;
  std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
  RoomParty mac = RoomParty::make("0123456789abcdef0123456789abcdef", "mac");
  RoomParty phone = RoomParty::make("fedcba9876543210fedcba9876543210", "phone");
  std::optional<cloud::room::Room> room;
};

}  // namespace support

// The room run as the host runs it, over relay-standin: a scripted Mac
// pairs from its invitation, calls methods and adds a phone, and the
// phone answers a question.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "base/json/decode.h"
#include "base/json/encode.h"
#include "cloud/relay/relay.h"
#include "cloud/room/room.h"
#include "common/relay_labels.h"
#include "relay_standin.h"
#include "support/room_driver.h"
#include "support/room_fake_core.h"
#include "support/room_party.h"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// A member's socket, read until the room's next message of a type.
struct Member {
  support::RoomParty party;
  std::optional<cloud::relay::Socket> socket;

  // The next message of `type` sealed to this member, while the driver
  // keeps the room going; none after the deadline.
  std::optional<cloud::wire::Message> next(support::RoomDriver& driver, const cloud::seal::PublicKey& host,
                                           const std::string& type) {
    std::optional<cloud::wire::Message> got;
    driver.pump_until([&] {
      auto frame = socket->recv(10ms);
      if (!frame || !*frame || (**frame).value("op", "") != "deliver") return false;
      auto envelope = ::json::decode<cloud::seal::Envelope>((**frame)["envelope"]);
      if (!envelope) return false;
      socket->send({{"op", "ack"}, {"id", envelope->id}});
      auto m = party.open(cloud::room::Send{*envelope, std::nullopt}, host);
      if (m && m->type == type) got = std::move(m);
      return got.has_value();
    });
    return got;
  }

  void say(const cloud::wire::Message& message, const std::string& room, const cloud::seal::PublicKey& host) {
    ASSERT_TRUE(socket->send_envelope(::json::encode(party.envelope(message, room, host))));
  }
};

class CloudRoomOverRelay : public ::testing::Test {
 protected:
  CloudRoomOverRelay() {
    auto made = services::relay::Standin::start({.tls = false});
    EXPECT_TRUE(made) << made.error();
    standin = std::move(*made);
    standin->serve_in_background();
    relay.emplace(standin->url());
    auto identity = cloud::store::HostIdentity::fresh();
    room.emplace(*cloud::room::Room::with_clock(*identity, relay->host(), core, [] { return cloud::wire::now(); }));
    auto joined = support::RoomDriver::join(*room, *relay);
    EXPECT_TRUE(joined) << joined.error();
    driver.emplace(std::move(*joined));
  }

  const cloud::seal::PublicKey& host() const { return room->keys.public_key(); }

  // A pairing request with `code` from the Mac, and the room's reply.
  cloud::wire::Message pair(const std::string& code) {
    const std::string pairing = "pairing:" + mac.party.device_id;
    auto message = mac.party.message(
        "pair_request",
        {{"otc", code}, {"device_kind", "mac"}, {"device_name", "Studio"}, {"hpke_key", mac.party.keys.public_b64()}});
    auto envelope = cloud::wire::seal_message(message, room->identity.room, pairing, "mac", 600, host());
    EXPECT_TRUE(relay->pair(room->identity.room, ::json::encode(*envelope)));
    std::optional<cloud::seal::Envelope> sealed;
    EXPECT_TRUE(driver->pump_until([&] {
      auto answer = relay->pair_answer(room->identity.room, mac.party.device_id);
      if (answer && *answer) sealed = **answer;
      return sealed.has_value();
    }));
    if (!sealed) return {};
    EXPECT_EQ(sealed->to, pairing);
    auto plain = cloud::seal::open(*sealed, mac.party.keys, host());
    if (!plain) return {};
    return cloud::wire::Message::from_json(*plain).value_or(cloud::wire::Message{});
  }

  std::unique_ptr<services::relay::Standin> standin;
  std::optional<cloud::relay::Relay> relay;
  std::shared_ptr<support::FakeCore> core = std::make_shared<support::FakeCore>();
  std::optional<cloud::room::Room> room;
  std::optional<support::RoomDriver> driver;
  Member mac{support::RoomParty::make("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "mac")};
  Member phone{support::RoomParty::make("", "phone")};
};

TEST_F(CloudRoomOverRelay, AMacPairsCallsAndAddsAPhoneWhoseSignedAnswerIsTaken) {
  // The invitation, opened as the Mac opens it.
  const std::string pair_id = "0123456789abcdef0123456789abcdef";
  auto invitation = room->invite(mac.party.keys.public_b64(), pair_id);
  ASSERT_TRUE(invitation);
  auto plain = cloud::seal::open_blob(relay_labels::invitation, cloud::room::invite_aad(pair_id),
                                      (*invitation)["enc"].get<std::string>(), (*invitation)["ct"].get<std::string>(),
                                      mac.party.keys, host());
  ASSERT_TRUE(plain);
  std::string link = Json::parse(*plain)["invite"];
  auto at = link.find("&otc=") + 5;
  std::string code = link.substr(at, 32);

  for (int i = 0; i < 4; ++i) EXPECT_EQ(pair("0").body["reason"], "wrong_code");
  auto ok = pair(code);
  ASSERT_EQ(ok.type, "pair_ok");
  mac.party.device_id = ok.body["device_id"];
  auto socket = relay->connect(room->identity.room,
                               {{"op", "hello"}, {"who", mac.party.device_id}, {"token", ok.body["device_token"]}});
  ASSERT_TRUE(socket) << socket.error();
  mac.socket.emplace(std::move(*socket));

  // A call, and a phone handed over.
  core->answer("host.info", Json{{"name", "Di duver"}});
  mac.say(mac.party.message("call", {{"call_id", "c1"}, {"method", "host.info"}}), room->identity.room, host());
  auto result = mac.next(*driver, host(), "result");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->body["result"], Json({{"name", "Di duver"}}));

  auto keys = phone.party.device();
  mac.say(mac.party.message("call", {{"call_id", "c2"},
                                     {"method", "devices.add"},
                                     {"params", {{"hpke_key", keys.hpke_key}, {"signing_key", *keys.signing_key}}}}),
          room->identity.room, host());
  auto added = mac.next(*driver, host(), "result");
  ASSERT_TRUE(added);
  ASSERT_EQ(added->body["ok"], true) << added->body.dump();
  phone.party.device_id = added->body["result"]["device_id"];
  auto pair_ok = ::json::decode<cloud::seal::Envelope>(added->body["result"]["envelope"]);
  auto phone_ok = phone.party.open(cloud::room::Send{*pair_ok, std::nullopt}, host());
  ASSERT_TRUE(phone_ok);
  // The phone's registration goes out with the room's next turn.
  ASSERT_TRUE(driver->send(std::exchange(room->queued, {})));
  auto phone_socket =
      relay->connect(room->identity.room,
                     {{"op", "hello"}, {"who", phone.party.device_id}, {"token", phone_ok->body["device_token"]}});
  ASSERT_TRUE(phone_socket) << phone_socket.error();
  phone.socket.emplace(std::move(*phone_socket));

  // A question with side effects, answered with Face ID.
  auto entry = [](const std::string& id) {
    return Json{{"target", "pane-" + id},
                {"needs_you", true},
                {"question", {{"id", id}, {"prompt", "Deploy?"}, {"choices", {{{"key", 1}, {"label", "Yes"}}}}}}};
  };
  ASSERT_TRUE(driver->send(room->offer(Json{{"entries", {entry("q1"), entry("q2")}}})));
  auto offered = phone.next(*driver, host(), "question");
  ASSERT_TRUE(offered);
  EXPECT_EQ(offered->body["phone"], "face_id");

  auto answer = [&](const std::string& id, const std::string& device_id) {
    auto m =
        phone.party.message("answer", {{"question_id", id}, {"key", 1}, {"device_id", device_id}, {"signed_at", 5}});
    return phone.party.signed_message(m, room->identity.room, cloud::wire::answer_signature_bytes);
  };
  auto outcome = [&] {
    auto status = phone.next(*driver, host(), "status");
    while (status && status->body["outcomes"].empty()) status = phone.next(*driver, host(), "status");
    return status ? status->body["outcomes"][0] : Json();
  };

  auto first = answer("q1", phone.party.device_id);
  phone.say(first, room->identity.room, host());
  EXPECT_EQ(outcome(), Json({{"question_id", "q1"}, {"result", "sent"}, {"label", "Sent."}}));
  EXPECT_EQ(core->calls.back().method, "inbox.answer");

  phone.say(answer("q2", mac.party.device_id), room->identity.room, host());
  EXPECT_EQ(outcome()["label"], "Only an answer can come from the phone.");

  auto forged = answer("q2", phone.party.device_id);
  forged.body["signed_at"] = 6;  // not what was signed
  phone.say(forged, room->identity.room, host());
  EXPECT_EQ(outcome()["label"], "That answer wasn't confirmed with Face ID. Nothing was sent.");

  // The first answer again, under its old seq: nothing comes of it, so the
  // next outcome the phone hears is the one that follows.
  phone.say(first, room->identity.room, host());
  phone.say(answer("q2", phone.party.device_id), room->identity.room, host());
  auto next = outcome();
  EXPECT_EQ(next["question_id"], "q2");
  EXPECT_EQ(next["result"], "sent");
  EXPECT_EQ(core->methods(), (std::vector<std::string>{"host.info", "inbox.answer", "inbox.answer"}));
}

}  // namespace

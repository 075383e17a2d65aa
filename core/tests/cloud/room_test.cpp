#include "cloud/room/room.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json/encode.h"
#include "support/room_fixture.h"

namespace {

using cloud::room::Op;
using cloud::room::Send;
using Json = nlohmann::json;

class CloudRoom : public support::RoomTest {};

TEST_F(CloudRoom, AMacsHereIsTakenOnlyAboveItsLastSeq) {
  auto outs = deliver(mac, mac.message("here"));
  EXPECT_TRUE(outs.empty());
  EXPECT_TRUE(room->dirty);
  EXPECT_EQ(room->heard_at, now);
  EXPECT_EQ(stored(mac).last_seq, 1u);

  room->dirty = false;
  mac.seq = 0;  // the same seq again
  deliver(mac, mac.message("here"));
  EXPECT_FALSE(room->dirty) << "a repeated seq changes nothing";

  mac.seq = 40;  // a gap is fine
  now += 5;
  deliver(mac, mac.message("here"));
  EXPECT_EQ(stored(mac).last_seq, 41u);
  EXPECT_EQ(room->heard_at, now);
}

TEST_F(CloudRoom, EnvelopesNotForThisRoomsMacOrFromStrangersYieldNothing) {
  auto here = mac.message("here");
  auto good = mac.envelope(here, room->identity.room, host());
  auto stranger = support::RoomParty::make("99999999999999999999999999999999", "mac");
  auto other_keys = cloud::seal::KeyPair::generate();
  struct Case {
    const char* what;
    cloud::seal::Envelope envelope;
  } cases[] = {
      {"another room",
       [&] {
         auto e = good;
         e.room = "00000000000000000000000000000000";
         return e;
       }()},
      {"to a phone", mac.envelope(here, room->identity.room, host())},
      {"unknown sender", stranger.envelope(stranger.message("here"), room->identity.room, host())},
      {"sealed to another key", mac.envelope(here, room->identity.room, other_keys->public_key())},
      {"header changed after sealing",
       [&] {
         auto e = good;
         e.ttl_s = 86400;
         return e;
       }()},
  };
  cases[1].envelope.to = phone.device_id;
  auto before = room->identity;
  for (const auto& c : cases) {
    EXPECT_TRUE(room->on_envelope(c.envelope).empty()) << c.what;
    EXPECT_EQ(room->identity, before) << c.what;
    EXPECT_FALSE(room->dirty) << c.what;
  }
}

TEST_F(CloudRoom, APhoneFieldOutsideItsListIsRefusedWithoutUsingItsSeq) {
  auto message = phone.message("answer", {{"question_id", "q1"}, {"key", 1}, {"mark", true}});
  auto outcome = outcome_of(phone, deliver(phone, message));
  EXPECT_EQ(
      outcome,
      Json({{"question_id", ""}, {"result", "refused"}, {"label", "The phone can't send mark. Nothing was sent."}}));
  EXPECT_EQ(stored(phone).last_seq, 0u);
}

TEST_F(CloudRoom, KindsASenderMayNotSendUseTheirSeqAndYieldNothing) {
  EXPECT_TRUE(deliver(mac, mac.message("answer", {{"question_id", "q"}})).empty());
  EXPECT_EQ(stored(mac).last_seq, 1u);
  EXPECT_TRUE(deliver(phone, phone.message("here")).empty());
  EXPECT_EQ(stored(phone).last_seq, 1u);
  EXPECT_TRUE(core->calls.empty());
}

TEST_F(CloudRoom, DevicesFrameSetsLastSeenOnlyFromWholeNumbers) {
  auto frame = Json::parse(R"({"op":"devices","devices":[
      {"device_id":")" + mac.device_id +
                           R"(","last_seen":1234},
      {"device_id":")" + phone.device_id +
                           R"(","last_seen":12.5},
      {"device_id":"nobody","last_seen":7}]})");
  EXPECT_TRUE(room->on_relay(frame).empty());
  EXPECT_EQ(stored(mac).last_seen, 1234);
  EXPECT_EQ(stored(phone).last_seen, 0);
  EXPECT_TRUE(room->dirty);

  room->dirty = false;
  room->on_relay({{"op", "devices"}, {"devices", Json::array()}});
  EXPECT_TRUE(room->dirty) << "an empty list still raises the flag";

  room->dirty = false;
  room->on_relay({{"op", "devices"}, {"devices", "none"}});
  EXPECT_FALSE(room->dirty) << "a list that isn't one changes nothing";
}

TEST_F(CloudRoom, SeenFrameTellsASeenMacTheWaitingBringBacks) {
  room->identity.back.push_back({"r1", "shop", std::nullopt, 5, "Phone"});
  EXPECT_TRUE(room->on_relay({{"op", "seen"}, {"device_id", phone.device_id}, {"at", 77}}).empty());
  EXPECT_EQ(stored(phone).last_seen, 77);

  auto outs = room->on_relay({{"op", "seen"}, {"device_id", mac.device_id}});
  EXPECT_EQ(stored(mac).last_seen, now) << "no time given: the clock's";
  auto m = only(mac, outs);
  EXPECT_EQ(m.type, "event");
  EXPECT_EQ(m.body["event"], "bring_back");
  EXPECT_EQ(m.body["data"], Json({{"request_id", "r1"},
                                  {"project", "shop"},
                                  {"task_id", nullptr},
                                  {"asked_at", 5},
                                  {"device_name", "Phone"}}));
  EXPECT_EQ(std::get<Send>(outs[0]).envelope.ttl_s, 86400u);
}

TEST_F(CloudRoom, FramesThatDontReadYieldNothing) {
  for (const auto& frame : {Json(nullptr), Json::array(), Json({{"op", 3}}), Json({{"op", "ping"}}),
                            Json({{"op", "deliver"}}), Json({{"op", "deliver"}, {"envelope", {{"v", 1}}}})}) {
    EXPECT_TRUE(room->on_relay(frame).empty()) << frame.dump();
  }
  EXPECT_FALSE(room->dirty);
}

TEST_F(CloudRoom, DeliverFrameOpensItsEnvelope) {
  auto envelope =
      mac.envelope(mac.message("call", {{"call_id", "c"}, {"method", "host.info"}}), room->identity.room, host());
  auto outs = room->on_relay({{"op", "deliver"}, {"envelope", ::json::encode(envelope)}});
  EXPECT_EQ(only(mac, outs).type, "result");
}

TEST_F(CloudRoom, SendKeepsResultsToMacsTenMinutesAndAdvancesSeq) {
  auto seq = room->identity.seq;
  auto to_mac = room->send(stored(mac), "result", {{"call_id", "x"}});
  auto to_phone = room->send(stored(phone), "result", {{"call_id", "x"}});
  auto event = room->send(stored(mac), "event", Json::object());
  ASSERT_TRUE(to_mac && to_phone && event);
  EXPECT_EQ(std::get<Send>(*to_mac).envelope.ttl_s, 600u);
  EXPECT_EQ(std::get<Send>(*to_phone).envelope.ttl_s, 86400u);
  EXPECT_EQ(std::get<Send>(*event).envelope.ttl_s, 86400u);
  EXPECT_EQ(room->identity.seq, seq + 3);
  auto m = mac.open(*to_mac, host());
  ASSERT_TRUE(m);
  EXPECT_EQ(m->seq, seq + 1);
  EXPECT_EQ(m->sent_at, now);
  EXPECT_EQ(std::get<Send>(*to_mac).envelope.from, "mac");
}

TEST_F(CloudRoom, ADeviceWhoseKeyDoesntReadIsSkipped) {
  room->identity.devices.insert(room->identity.devices.begin(), stored(mac));
  room->identity.devices[0].device_id = "broken";
  room->identity.devices[0].hpke_key = "not a key";
  auto seq = room->identity.seq;
  EXPECT_FALSE(room->send(room->identity.devices[0], "result", Json::object()));
  EXPECT_EQ(room->identity.seq, seq);
  auto outs = room->tell_macs("host", {{"a", 1}});
  ASSERT_EQ(outs.size(), 1u);
  EXPECT_EQ(std::get<Send>(outs[0]).envelope.to, mac.device_id);
}

TEST_F(CloudRoom, RejoinListsMacsOnceThenEveryDeviceAfterARekey) {
  auto first = room->rejoin_ops();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0], Json({{"op", "add_device"},
                            {"device_id", mac.device_id},
                            {"token_hash", stored(mac).token_hash},
                            {"push_token", nullptr},
                            {"kind", "mac"}}));
  EXPECT_TRUE(room->rejoin_ops().empty());
  room->rekey("test");
  auto all = room->rejoin_ops();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1]["kind"], "phone");
  EXPECT_EQ(all[1]["device_id"], phone.device_id);
  EXPECT_TRUE(room->rejoin_ops().empty());
}

TEST_F(CloudRoom, NoticesGoToEachPhoneWithItsOwnCollapseId) {
  auto second = support::RoomParty::make("22222222222222222222222222222222", "phone");
  room->identity.devices.push_back(second.device());
  auto outs = room->notice_phones({{"kind", "capped"}});
  ASSERT_EQ(outs.size(), 2u);
  std::vector<std::string> collapse;
  const support::RoomParty* parties[] = {&phone, &second};
  for (size_t i = 0; i < 2; ++i) {
    const auto& send = std::get<Send>(outs[i]);
    ASSERT_TRUE(send.push);
    collapse.push_back((*send.push)["collapse_id"]);
    EXPECT_EQ(collapse.back().size(), 32u);
    auto status = parties[i]->open(outs[i], host());
    ASSERT_TRUE(status);
    EXPECT_EQ(status->type, "status");
    EXPECT_EQ(status->body, room->empty_status());
    auto notice = ::json::decode<cloud::seal::Envelope>((*send.push)["notice"]);
    ASSERT_TRUE(notice);
    auto m = parties[i]->open(Send{*notice, std::nullopt}, host());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, "notice");
    EXPECT_EQ(m->seq, 0u);
    EXPECT_EQ(m->body, Json({{"kind", "capped"}}));
  }
  EXPECT_NE(collapse[0], collapse[1]);

  room->identity.devices = {stored(mac)};
  EXPECT_TRUE(room->notice_phones({{"kind", "capped"}}).empty());
}

TEST(CloudRoomTrace, PrintsOnlyWhenTheVariableIsExactlyOne) {
  for (const char* value : {"1", "true", "01", ""}) {
    env::Fixed given{{"VORN_HOST_TRACE", value}};
    testing::internal::CaptureStderr();
    cloud::room::trace("an envelope from abc", given);
    auto printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, std::string(value) == "1" ? "room: an envelope from abc\n" : "") << value;
  }
}

TEST_F(CloudRoom, KeepReplacesAndNeverExpires) {
  room->keep("q", "t1", {{"a", 1}});
  room->keep("q", "t2", {{"a", 2}});
  ASSERT_EQ(room->kept.size(), 1u);
  EXPECT_EQ(room->kept["q"].target, "t2");
  EXPECT_EQ(room->kept["q"].expires_at, std::numeric_limits<int64_t>::max());
}

}  // namespace

#include "phone_fixture.h"

#include <gtest/gtest.h>

using namespace VornShared;
using namespace VornSharedTest;

namespace {

class PhoneLoopTest : public PhoneTest {
 protected:
  void SetUp() override {
    PhoneTest::SetUp();
    phone = paired();
  }

  // The room stops and a stand-in takes its place, numbering from well above the room's last.
  std::unique_ptr<StandInMac> standIn() {
    room->stop();
    auto state = saved();
    seq = state->seq + 100;
    return std::make_unique<StandInMac>(relay, *state, state->devices.at(0));
  }
  bool offered(const std::string& id) {
    return eventually([&] { return phone->questions().contains(id); });
  }
  Json control(const Json& body) { return RoomTest::control("POST", "/control/close", body); }

  std::unique_ptr<PhoneSession> phone;
  std::uint64_t seq = 0;
};

TEST_F(PhoneLoopTest, AReplayedOrForeignEnvelopeIsRefused) {
  auto mac = standIn();
  mac->send(seq, question("q1"));
  ASSERT_TRUE(offered("q1"));
  EXPECT_EQ(phone->state()->macSeq, seq);
  // The number is also written to the store, so a session loaded later still refuses the replay.
  auto kept = PhoneSession::State::load(phoneStore);
  EXPECT_EQ((*kept)->macSeq, seq);

  hpke::Key stranger{};
  stranger.fill(7);
  mac->send(mac->sealed(seq, question("again")));                  // the same number
  mac->send(mac->sealed(seq - 1, question("older")));              // a lower one
  mac->send(mac->sealed(seq + 1, question("forged"), &stranger));  // not sealed by the Mac
  mac->send(seq + 2, question("q2"));
  // Once `q2` is held, the three envelopes before it have been handled, so their absence is a real
  // refusal and not a delay.
  ASSERT_TRUE(offered("q2"));
  auto questions = phone->questions();
  EXPECT_FALSE(questions.contains("again"));
  EXPECT_FALSE(questions.contains("older"));
  EXPECT_FALSE(questions.contains("forged"));
  EXPECT_EQ(phone->state()->macSeq, seq + 2);
}

TEST_F(PhoneLoopTest, ARevokeForThisPhoneForgetsThePairing) {
  auto mac = standIn();
  auto id = *phone->deviceId();
  // A revoke that names another device must leave this phone paired. `q1` shows that it has been
  // read.
  mac->send(seq, Revoke{"someone-else", "Removed"});
  mac->send(seq + 1, question("q1"));
  ASSERT_TRUE(offered("q1"));
  EXPECT_TRUE(phone->isPaired());

  mac->send(seq + 2, Revoke{id, "Removed on the Mac"});
  ASSERT_TRUE(eventually([&] { return !phone->isPaired(); }));
  EXPECT_TRUE(phone->removed());
  EXPECT_FALSE(phone->connected());
  EXPECT_FALSE(item("pairing"));
  EXPECT_TRUE(phone->questions().empty());
  // After a removal, sending fails with its own case, so a caller can tell it from a lost
  // connection.
  auto sent = phone->sendRaw(Json{{"type", "here"}});
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), PhoneError(PhoneFailure{PhoneFailure::Case::removed}));
}

TEST_F(PhoneLoopTest, TheRelayClosingWith4403ForgetsThePairing) {
  // Unlike the 4409 in the next test, this close code ends the pairing for good, and the signing
  // key goes with it.
  control({{"room", *phone->room()}, {"who", *phone->deviceId()}, {"code", 4403}});
  ASSERT_TRUE(eventually([&] { return phone->removed(); }));
  EXPECT_FALSE(phone->isPaired());
  EXPECT_FALSE(phone->connected());
  EXPECT_FALSE(item("pairing"));
  EXPECT_FALSE(item("signing-key"));
}

TEST_F(PhoneLoopTest, ALostSocketIsReconnected) {
  control({{"room", *phone->room()}, {"who", *phone->deviceId()}, {"code", 4409}});
  // The same room reaches the phone again once it is back.
  ASSERT_TRUE(eventually([&] {
    // The offer is made again on every try, since one made while the phone is still away may not
    // reach it.
    room->offer(std::vector<Entry>{asking("w1", "q1")}, {}, false);
    return phone->questions().contains("q1");
  }));
  EXPECT_TRUE(phone->connected());
  EXPECT_TRUE(phone->isPaired());
}

TEST_F(PhoneLoopTest, ARelayThatLostItsRoomsKeepsThePairing) {
  // The relay restarts while the Mac's room is stopped: it knows neither.
  room->stop();
  phone->stop();
  // Both sides are stopped by now, so neither can bring the room back before the phone tries to
  // connect.
  RoomTest::control("POST", "/control/forget", {{"room", *phone->room()}});
  auto refused = phone->connect();
  ASSERT_FALSE(refused);
  // A relay that doesn't know the room is no proof of removal, so the pairing must outlast this
  // error.
  EXPECT_EQ(refused.error(), PhoneError(PhoneFailure{PhoneFailure::Case::unknownToRelay}));
  EXPECT_TRUE(phone->isPaired());
  EXPECT_FALSE(phone->removed());
  EXPECT_TRUE(item("pairing"));

  // The Mac opens its room again and the phone comes back to it.
  ASSERT_TRUE(room->start());
  // The connection is tried repeatedly, as the relay may not know the phone again the moment
  // start() returns.
  ASSERT_TRUE(eventually([&] { return phone->connect().has_value(); }));
  ASSERT_TRUE(eventually([&] {
    room->offer(std::vector<Entry>{asking("w1", "q1")}, {}, false);
    return phone->questions().contains("q1");
  }));
  // The phone came back as the device it was. A second entry would mean it had been paired anew.
  EXPECT_EQ(room->devices().size(), 1u);
}

TEST_F(PhoneLoopTest, TheMacClosingItsRoomRemovesThePhoneInIt) {
  ASSERT_TRUE(eventually([&] { return phone->connected(); }));
  room->stop();
  // This gives the room up for good, whereas stop() alone leaves the pairing in place. The phone
  // must be connected beforehand, hence the wait at the start.
  MacRoom::forget(store, relay);
  ASSERT_TRUE(eventually([&] { return phone->removed(); }));
  EXPECT_FALSE(phone->isPaired());
  EXPECT_FALSE(item("pairing"));
}

TEST_F(PhoneLoopTest, ARelayRestartingUnderBothComesBackByItself) {
  // Here neither side is stopped or told to connect, so both have to find their way back alone.
  RoomTest::control("POST", "/control/forget", {{"room", *phone->room()}});
  ASSERT_TRUE(eventually([&] {
    room->offer(std::vector<Entry>{asking("w1", "q1")}, {}, false);
    return phone->questions().contains("q1");
  }));
  EXPECT_TRUE(phone->isPaired());
  EXPECT_EQ(room->devices().size(), 1u);
}

TEST_F(PhoneLoopTest, AStoppedPhoneGetsWhatWasKeptWhenItConnects) {
  phone->stop();
  EXPECT_FALSE(phone->connected());
  auto mac = standIn();
  // The phone is not connected when this is sent, so the relay has to hold the question until it
  // is.
  mac->send(seq, question("q1"));
  ASSERT_TRUE(phone->connect());
  EXPECT_TRUE(offered("q1"));
}

TEST_F(PhoneLoopTest, ARekeyIsFollowedIntoTheNewRoom) {
  auto other = pair(*room, "Other iPhone");
  auto first = *phone->room();
  ASSERT_TRUE(room->remove(other->deviceId(), "Removed on the Mac"));
  // Removing one device moves the room to a new id. If it did not, the wait below would pass at
  // once and prove nothing.
  ASSERT_NE(room->room(), first);
  ASSERT_TRUE(eventually([&] { return phone->room() == room->room(); }));
  // The phone has to take over the new key along with the new room, and save the change.
  EXPECT_EQ(phone->state()->macKey, *hpke::public_of(saved()->key));
  EXPECT_EQ(PhoneSession::State::load(phoneStore).value()->room, room->room());
  ASSERT_TRUE(eventually([&] {
    room->offer(std::vector<Entry>{asking("w1", "q1")}, {}, false);
    return phone->questions().contains("q1");
  }));
}

TEST_F(PhoneLoopTest, ARekeyWithAShortKeyChangesNothing) {
  auto mac = standIn();
  auto before = phone->state();
  // The key is valid base64 but holds 31 bytes, one short of the 32 a key needs. A rekey must be
  // checked before any of it is applied, or the phone would leave a working room.
  mac->send(seq, Rekey{*phone->deviceId(), "Moved", base64::encode(std::string(31, 'k')), RelayRandom::hex(16)});
  mac->send(seq + 1, question("q1"));
  ASSERT_TRUE(offered("q1"));
  auto after = phone->state();
  EXPECT_EQ(after->room, before->room);
  EXPECT_EQ(after->macKey, before->macKey);
  EXPECT_TRUE(phone->connected());
}

TEST_F(PhoneLoopTest, APushTokenGoesToTheRelayOnceConnected) {
  phone->stop();
  // The token is set while there is no connection, so the session has to keep it and pass it on
  // after connecting.
  phone->setPushToken("tok-1", PushEnvironment::sandbox);
  ASSERT_TRUE(phone->connect());
  auto token = [&] { return RoomTest::rooms()[*phone->room()]["devices"][*phone->deviceId()]["push_token"]; };
  EXPECT_TRUE(eventually([&] { return token() == "tok-1"; })) << RoomTest::rooms().dump();
}

TEST_F(PhoneLoopTest, AWaitEndsAtAChangeOrItsTime) {
  // Its own time passing ends it.
  whileTimePasses(phoneClock, [&] {
    phone->waitForChange(5);
    return true;
  });
  // A change ends a wait at once.
  auto waiting = std::async(std::launch::async, [&] { phone->waitForChange(3600); });
  auto mac = standIn();
  // This wait asks for 3600 on the phone's clock, so a return within 20 real seconds comes from
  // the new question.
  mac->send(seq, question("q1"));
  EXPECT_EQ(waiting.wait_for(std::chrono::seconds(20)), std::future_status::ready);
}

}  // namespace

/*
 * Pairs scripted phones with a room through a relay, from the invite through the person's answer
 * to the registered device, and checks each way it can be refused. The answer callback plays the
 * person at the Mac, and asked() lists what that person was shown. The room works through requests
 * on its own, so a test waits for the phone's reply or polls with eventually before it looks at
 * the room. The last tests give PairIntake sealed requests and names directly, with no room
 * running.
 */
#include "vornshared/room/mac_room.h"

#include "common/base64.h"
#include "room_fixture.h"
#include "vornshared/room/pair_intake.h"

#include <gtest/gtest.h>

#include <future>

using namespace VornShared;
using namespace VornSharedTest;

namespace {

using Reason = PairRefused::Reason;

// A code that was spent or withdrawn gets the first text, one the room doesn't hold as its present
// code gets the second, so the tests compare the words and not just the reason.
const std::string usedCode = "That code was already used. Show a new QR on your Mac and scan it.";
const std::string notCurrent = "That isn't the code your Mac shows now. Show a new QR on your Mac and scan it.";

using RoomPairingTest = RoomTest;

}  // namespace

TEST_F(RoomPairingTest, AnAllowedPhoneIsPairedRegisteredAndJoins) {
  auto room = started();
  ScriptedPhone phone(relay, "Kim's iPhone");
  auto invite = room->invite();
  ASSERT_TRUE(invite);
  EXPECT_EQ(invite->room, room->room());
  EXPECT_EQ(invite->expires, now + MacRoom::inviteLife);
  EXPECT_EQ(PairingInvite::parse(invite->text())->relayURL(), relay);
  phone.askToPair(*invite);

  auto reply = phone.pairReply();
  ASSERT_TRUE(reply);
  const auto* ok = std::get_if<PairOK>(&reply->body);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->macName, "Studio Mac");
  auto asks = asked();
  ASSERT_EQ(asks.size(), 1u);
  EXPECT_EQ(asks[0].id, "pairing:" + phone.pairingId());
  EXPECT_EQ(asks[0].deviceName, "Kim's iPhone");
  // Both screens show the same digits.
  EXPECT_EQ(asks[0].compareCode, phone.compareCode(*invite));
  EXPECT_EQ(asks[0].compareCode.size(), 6u);

  // The phone can have its reply before the room lists it as paired, so the list is polled first
  // and the device read after that.
  ASSERT_TRUE(eventually([&] { return room->paired().size() == 1; }));
  auto device = room->devices().at(0);
  EXPECT_EQ(device.id, ok->deviceId);
  EXPECT_EQ(device.name, "Kim's iPhone");
  EXPECT_EQ(device.hpkeKey, phone.publicKey());
  EXPECT_EQ(device.signingKey, phone.signingKey());
  EXPECT_EQ(device.pairedAt, now);
  // The token went to the phone alone: the Mac and the relay keep its hash.
  EXPECT_EQ(device.tokenHash, RelayHash::of(ok->deviceToken));
  EXPECT_EQ(saved()->json().find(ok->deviceToken), std::string::npos);
  EXPECT_EQ(rooms()[room->room()]["devices"][ok->deviceId]["token_hash"], device.tokenHash);
  EXPECT_TRUE(phone.join());
}

TEST_F(RoomPairingTest, RefusalsSayWhyAndPairNothing) {
  struct Case {
    const char* what;
    std::function<bool(const PairingAsk&)> person;
    std::int64_t later;  // seconds after the invite
    bool asked;
    Reason reason;
    std::string message;
  };
  // The app's phone link answers no for the person who doesn't answer within its wait.
  auto noAnswer = [this](const PairingAsk&) {
    // The wait goes to the manual clock, so no real time passes. The room then gets a plain no,
    // which is why the reason is denied and not expired.
    waits.sleep(std::chrono::seconds(300));
    return false;
  };
  // An invite lasts 300 seconds. A request 299 seconds after it still reaches the person; at 300
  // it is refused without asking, even though the person in that row would say yes.
  const Case cases[] = {
      {"refused", [](const PairingAsk&) { return false; }, 0, true, Reason::denied,
       "Your Mac didn't allow this iPhone."},
      {"no answer", noAnswer, 0, true, Reason::denied, "Your Mac didn't allow this iPhone."},
      {"at the last second", [](const PairingAsk&) { return false; }, 299, true, Reason::denied,
       "Your Mac didn't allow this iPhone."},
      {"expired", [](const PairingAsk&) { return true; }, 300, false, Reason::expired,
       "That QR code expired. Show a new one on your Mac; each works for 5 minutes."},
  };
  auto room = started();
  for (const auto& c : cases) {
    answer = c.person;
    // asked() grows over the whole test, so each row counts from here.
    auto before = asked().size();
    auto invite = room->invite();
    ASSERT_TRUE(invite);
    now += c.later;
    ScriptedPhone phone(relay);
    phone.askToPair(*invite);
    auto reply = phone.pairReply();
    ASSERT_TRUE(reply) << c.what;
    const auto* refused = std::get_if<PairRefused>(&reply->body);
    ASSERT_TRUE(refused) << c.what;
    EXPECT_EQ(refused->reason, c.reason) << c.what;
    EXPECT_EQ(refused->message, c.message) << c.what;
    EXPECT_EQ(asked().size() - before, c.asked ? 1u : 0u) << c.what;

    // The code was taken: sent again it is refused as used.
    ScriptedPhone again(relay);
    // This holds for the expired row too: the first try spent the code, so the second is told it
    // was used and not that it expired.
    again.askToPair(*invite);
    auto second = again.pairReply();
    ASSERT_TRUE(second && std::holds_alternative<PairRefused>(second->body)) << c.what;
    EXPECT_EQ(std::get<PairRefused>(second->body).reason, Reason::wrongCode);
    EXPECT_EQ(std::get<PairRefused>(second->body).message, usedCode) << c.what;
  }
  EXPECT_TRUE(room->devices().empty());
  EXPECT_TRUE(room->paired().empty());
  EXPECT_TRUE(saved()->devices.empty());
}

TEST_F(RoomPairingTest, WrongCodesKeepTheInviteOpenUntilTheFifth) {
  auto room = started();
  auto invite = room->invite();
  ASSERT_TRUE(invite);
  // Each try comes from a new phone, so the wrong codes add up across phones.
  auto wrong = [&](int times) {
    for (int i = 0; i < times; ++i) {
      ScriptedPhone phone(relay);
      phone.askToPair(*invite, "not the code");
      auto reply = phone.pairReply();
      ASSERT_TRUE(reply && std::holds_alternative<PairRefused>(reply->body));
      EXPECT_EQ(std::get<PairRefused>(reply->body).message, notCurrent);
    }
  };
  wrong(4);
  pair(*room);
  EXPECT_EQ(room->devices().size(), 1u);

  invite = room->invite();
  // The fifth miss closes the invite, and then even the right code is answered as one that isn't
  // current.
  wrong(5);
  ScriptedPhone late(relay);
  late.askToPair(*invite);
  auto reply = late.pairReply();
  ASSERT_TRUE(reply && std::holds_alternative<PairRefused>(reply->body));
  EXPECT_EQ(std::get<PairRefused>(reply->body).message, notCurrent);

  // A withdrawn code is a used one; a replaced one isn't current.
  auto first = room->invite();
  auto second = room->invite();
  room->cancelInvite();
  for (const auto& [code, message] : {std::pair{first, notCurrent}, std::pair{second, usedCode}}) {
    ScriptedPhone phone(relay);
    phone.askToPair(*code);
    auto refused = phone.pairReply();
    ASSERT_TRUE(refused && std::holds_alternative<PairRefused>(refused->body));
    EXPECT_EQ(std::get<PairRefused>(refused->body).message, message);
  }
  EXPECT_EQ(room->devices().size(), 1u);
}

TEST_F(RoomPairingTest, AFullRoomRefusesBeforeAndAfterThePersonAllows) {
  auto room = started();
  pair(*room);
  pair(*room);
  // While the person decides on the third, another phone pairs.
  auto third = room->invite();
  // The first promise tells the test that the person is being asked, the second lets the person
  // answer. Without the wait for the first, the other phone could take the last place before this
  // request was looked at, and only the check before asking would be tested.
  std::promise<void> asking, decided;
  auto decision = decided.get_future().share();
  answer = [&](const PairingAsk& ask) {
    // Other phones are allowed at once. They must not get to set_value, which throws when called a
    // second time.
    if (ask.deviceName != "Waiting iPhone") return true;
    asking.set_value();
    decision.wait();
    return true;
  };
  ScriptedPhone waiting(relay, "Waiting iPhone");
  waiting.askToPair(*third);
  asking.get_future().wait();
  pair(*room);
  decided.set_value();
  auto reply = waiting.pairReply();
  ASSERT_TRUE(reply && std::holds_alternative<PairRefused>(reply->body));
  // Two phones were paired before and a third joined during the wait, so the places are counted
  // again after the yes: being allowed doesn't reserve one.
  EXPECT_EQ(std::get<PairRefused>(reply->body).reason, Reason::full);
  EXPECT_EQ(room->devices().size(), 3u);
  // With three phones paired, not even an invite is given out.
  EXPECT_EQ(room->invite().error(), MacRoomError{MacRoomError::Case::full});
}

TEST_F(RoomPairingTest, ANameLosesControlCharactersAndIsCutByCharacters) {
  auto room = started();
  // 70 flags of two scalars each, behind a line feed, a tab and a bell.
  std::string flags;
  // A flag is 8 bytes and two scalars but counts as one character.
  for (int i = 0; i < 70; ++i) flags += "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
  // Names are cut at 64 characters. The escape byte goes, the [31m behind it stays and takes 4,
  // which leaves room for 60 of the 70 flags, 8 bytes each. Cutting by bytes or scalars would keep
  // fewer and could split a flag.
  for (const auto& [sent, shown] :
       {std::pair<std::string, std::string>{"Kim\n\t\x07's\xE2\x80\xA8 phone", "Kim's phone"},
        {"\x1B[31m" + flags, "[31m" + flags.substr(0, 8 * 60)}}) {
    auto phone = std::make_unique<ScriptedPhone>(relay, sent);
    phone->askToPair(*room->invite());
    ASSERT_TRUE(phone->pairReply());
    EXPECT_EQ(asked().back().deviceName, shown);
    // The id is compared because in the second round the first phone is already in the list, so a
    // list that isn't empty proves nothing.
    ASSERT_TRUE(eventually([&] { return !room->paired().empty() && room->paired().back().id == phone->deviceId(); }));
    EXPECT_EQ(room->paired().back().name, shown);
  }
}

TEST_F(RoomPairingTest, ARequestThatDoesNotOpenGetsNoReplyAndLeavesTheInviteOpen) {
  auto room = started();
  auto invite = room->invite();
  ASSERT_TRUE(invite);
  ScriptedPhone stranger(relay);
  // Sealed for a key that isn't the Mac's.
  auto wrongMac = *invite;
  wrongMac.macKey = std::string(reinterpret_cast<const char*>(stranger.publicKey().data()), 32);
  stranger.askToPair(wrongMac);
  // A body that was changed on the way.
  auto envelope = Sealing::seal({1, 0, Here{}}, invite->room, "pairing:" + RelayRandom::hex(16), "mac", 600,
                                RelayRandom::hex(16), room->macPublicKey());
  ASSERT_TRUE(envelope);
  // Four base64 characters stand for three bytes, so the text still decodes to the same length and
  // it is the opening of the seal that fails.
  envelope->body.ct = "AAAA" + envelope->body.ct.substr(4);
  ASSERT_TRUE(RelayLink(relay, invite->room).sendPairRequest(*envelope));
  // Requests are taken in order: once the good one is answered, the others were dropped.
  ScriptedPhone good(relay);
  good.askToPair(*invite);
  auto reply = good.pairReply();
  ASSERT_TRUE(reply && std::holds_alternative<PairOK>(reply->body));
  EXPECT_EQ(asked().size(), 1u);
  // The fetch itself succeeds; what it brings back is empty, as no reply was left for the
  // stranger.
  EXPECT_FALSE(RelayLink(relay, invite->room).fetchPairReply(stranger.pairingId()).value());
  ASSERT_TRUE(eventually([&] { return room->paired().size() == 1; }));
  EXPECT_EQ(room->devices().size(), 1u);
}

TEST_F(RoomPairingTest, APairingWhoseRegistrationFailsLeavesNothingAndSendsNoReply) {
  auto room = started();
  ScriptedPhone phone(relay);
  auto invite = room->invite();
  // The room's socket goes while the person decides: there is nothing to register the phone on.
  answer = [&](const PairingAsk&) {
    room->stop();
    return true;
  };
  // No reply will ever come to wait for, so the test follows the room by counting its writes to
  // the store.
  int before = store.writes;
  phone.askToPair(*invite);
  // Saved with the phone, then without it.
  ASSERT_TRUE(eventually([&] { return store.writes >= before + 2; }));
  EXPECT_TRUE(saved()->devices.empty());
  // Still at zero: no message was numbered for the phone that was taken back out.
  EXPECT_EQ(saved()->seq, 0u);
  EXPECT_TRUE(room->devices().empty());
  EXPECT_FALSE(RelayLink(relay, invite->room).fetchPairReply(phone.pairingId()).value());
}

TEST(RoomPairIntake, OnlyAPairRequestWithUsableKeysIsTaken) {
  auto roomKey = MacRoomState::fresh().key;
  auto roomPublic = *hpke::public_of(roomKey);
  // Only its keys are used; nothing is sent to this address.
  ScriptedPhone phone("http://127.0.0.1:1");
  auto good = PairRequest{"code", "iPhone", base64::encode(std::span<const uint8_t>(phone.publicKey())),
                          base64::encode(phone.signingKey()), "push"};
  auto sealed = [&](RelayMessage::Body body, const hpke::Key& to) {
    return *Sealing::seal({1, 0, std::move(body)}, "room", "pairing:p", "mac", 600, "id", to);
  };
  auto offCurve = phone.signingKey();
  // The key is an uncompressed point: a leading byte, 32 bytes of X and 32 of Y. Index 64 is the
  // last byte of Y, and flipping its lowest bit keeps the length and the form right while the
  // point leaves the curve.
  offCurve[64] ^= 1;
  struct Case {
    const char* what;
    Envelope envelope;
  };
  // Changes a copy of the good request and seals it properly, so a row is refused for the changed
  // field and nothing else.
  auto with = [&](auto change) {
    auto request = good;
    change(request);
    return sealed(request, roomPublic);
  };
  const Case refused[] = {
      {"sealed for another key", sealed(good, phone.publicKey())},
      {"not a pairing request", sealed(HostRemoved{"r"}, roomPublic)},
      {"short phone key", with([](PairRequest& r) { r.hpkeKey = base64::encode(std::string(31, 'k')); })},
      {"phone key not base64", with([](PairRequest& r) { r.hpkeKey = "@@@@"; })},
      {"signing key off the curve", with([&](PairRequest& r) { r.signingKey = base64::encode(offCurve); })},
      {"compressed signing key", with([&](PairRequest& r) {
         // The byte 2 and the 32 bytes of X are a valid short form of a point on the curve, so
         // this row shows that the form itself is refused.
         r.signingKey = base64::encode(std::string(1, '\x02') + phone.signingKey().substr(1, 32));
       })},
  };
  for (const auto& c : refused) EXPECT_FALSE(PairIntake::read(c.envelope, roomKey)) << c.what;

  // The unchanged request is taken, so the refusals above don't come from the way the test seals.
  auto taken = PairIntake::read(sealed(good, roomPublic), roomKey);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->request, good);
  EXPECT_EQ(taken->phoneKey, phone.publicKey());
  EXPECT_EQ(taken->signingKey, phone.signingKey());
}

TEST(RoomPairIntake, ANameIsShownWithoutControlsAndCutByCharacters) {
  // The man, joiner and woman count as one character: behind 63 letters it is the 64th and stays
  // while the b is cut, behind 64 letters it is the 65th and goes whole. Each byte that isn't
  // UTF-8 becomes one replacement character. Of a terminal sequence only the escape byte is
  // dropped, so [2J stays as plain text. Marks that turn the writing direction are dropped too,
  // and a name of controls alone ends up empty.
  const std::pair<std::string, std::string> names[] = {
      {"Kim's iPhone", "Kim's iPhone"},
      {"Kim\r\n\x7F\xC2\x85's", "Kim's"},
      // A family emoji is one character of several scalars: kept whole or not at all.
      {std::string(63, 'a') + "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9" + "b",
       std::string(63, 'a') + "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"},
      {std::string(64, 'a') + "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", std::string(64, 'a')},
      {"\xFF\xFEname", "\xEF\xBF\xBD\xEF\xBF\xBDname"},
      {"\n\t", ""},
      {"Atk\x1B[2J\x07\nPair Mallory", "Atk[2JPair Mallory"},
      {"Kim\u202Eenohp\u2066 x\u2069", "Kimenohp x"},
  };
  for (const auto& [sent, shown] : names) EXPECT_EQ(PairIntake::shownName(sent), shown) << sent;
}

/*
 * Drives a room over a relay with scripted phones and checks how messages are numbered, saved,
 * sealed and delivered. Tests send through the room's own calls or through MacRoomPeer::send, then
 * compare the number a phone opens with the one in the saved state. Resetting the room and calling
 * started() again builds it from the same store, so the second room shows what was really saved.
 * The store's failWrites switch stays on until a test clears it, so it must be off before a send
 * that is meant to succeed.
 */
#include "vornshared/room/mac_room.h"

#include "mac_room_peer.h"
#include "room_fixture.h"

#include <gtest/gtest.h>

#include <utility>

using namespace VornShared;
using namespace VornSharedTest;

namespace {

using RoomSendTest = RoomTest;

HostOffer hostOffer() {
  return {{"cloud", "Di duver", "0123456789abcdef0123456789abcdef", "a2V5", "relay.example"},
          {1, "0123456789abcdef0123456789abcdef", "mac", "d", "e", 60, {"ZW5j", "Y3Q="}}};
}

// Gives 0 when nothing arrived, so a lost message fails the check instead of dereferencing an
// empty optional. 0 can't pass below: one check wants seq + 1, the other a number above an earlier
// one.
std::uint64_t seqOf(const std::optional<RelayMessage>& message) { return message ? message->seq : 0; }

}  // namespace

TEST_F(RoomSendTest, NumbersRiseAcrossPhonesAndAcrossARoomMadeAgain) {
  auto room = started();
  auto first = pair(*room, "First");
  auto second = pair(*room, "Second");

  room->removed("cloud-room-1");
  auto a = first->next();
  auto b = second->next();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(std::get<HostRemoved>(a->body).room, "cloud-room-1");
  EXPECT_EQ(std::get<HostRemoved>(b->body).room, "cloud-room-1");
  // One counter for the room, in device order, saved as it goes.
  EXPECT_EQ(b->seq, a->seq + 1);
  // The saved number is the last one used, not the next one free.
  EXPECT_EQ(saved()->seq, b->seq);

  ASSERT_TRUE(room->offer(hostOffer(), second->deviceId()));
  auto offered = second->next();
  ASSERT_TRUE(offered && std::holds_alternative<HostOffer>(offered->body));
  EXPECT_EQ(std::get<HostOffer>(offered->body), hostOffer());
  EXPECT_EQ(offered->seq, b->seq + 1);

  // The room made again from its store goes on from the saved number.
  room.reset();
  // The old room was reset first because a plain assignment would build the new room while the old
  // one still lived. This way the number can only come from the store.
  room = started();
  // Goes to the first phone alone, yet must follow the number the second phone got last, which a
  // counter kept per phone would not do.
  room->hostRemoved("cloud-room-2", first->deviceId());
  auto again = first->next();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->seq, offered->seq + 1);
}

TEST_F(RoomSendTest, OneMessageToEveryPhoneIsNumberedInOneSaveBeforeAnyGoes) {
  auto room = started();
  std::vector<std::unique_ptr<ScriptedPhone>> phones;
  for (const char* name : {"First", "Second", "Third"}) phones.push_back(pair(*room, name));
  auto devices = room->devices();
  ASSERT_EQ(devices.size(), 3u);

  // Read as a history with one number per save: the entries from before.size() on were written
  // during or after this send.
  const auto before = store.seqs();
  ASSERT_TRUE(MacRoomPeer::send(*room, HostRemoved{"cloud-room"}, devices));
  const auto after = store.seqs();
  ASSERT_FALSE(after.empty());
  // Saves of other facts may come between; one save alone moves the number, by all three.
  ASSERT_FALSE(before.empty());
  std::uint64_t number = before.back();
  int reservations = 0;
  // exchange() compares each entry with the one before it and then steps forward. With 7 saved
  // last and then 7, 10, 10, only the step to 10 counts, so there is one reservation and number
  // ends at 7 + 3. Saving per phone would give 8, 9, 10 and count three.
  for (std::size_t i = before.size(); i < after.size(); ++i)
    if (after[i] != std::exchange(number, after[i])) ++reservations;
  EXPECT_EQ(reservations, 1);
  EXPECT_EQ(number, before.back() + 3);
  std::vector<std::uint64_t> seqs;
  // Pairing phones[i] with devices[i] relies on devices() listing the phones in the order they
  // were paired above.
  for (std::size_t i = 0; i < phones.size(); ++i) {
    auto envelope = phones[i]->nextEnvelope();
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->to, devices[i].id);
    auto message = phones[i]->open(*envelope);
    ASSERT_TRUE(message);
    EXPECT_EQ(std::get<HostRemoved>(message->body).room, "cloud-room");
    // The ASSERTs in this loop leave the test when a message is lacking, so seqs holds three
    // numbers by the time it is indexed below.
    seqs.push_back(message->seq);
  }
  // Consecutive in the order given, all saved before the first went.
  EXPECT_EQ(seqs[1], seqs[0] + 1);
  EXPECT_EQ(seqs[2], seqs[1] + 1);
  EXPECT_EQ(saved()->seq, seqs[2]);

  // A failed save sends to none of them; after it, and from a room made
  // again, every phone's next number lies above all any of them saw.
  store.failWrites = true;
  auto failed = MacRoomPeer::send(*room, HostRemoved{"lost"}, devices);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(std::holds_alternative<KeyStoreError>(failed.error()));
  store.failWrites = false;
  room.reset();
  room = started();
  ASSERT_TRUE(MacRoomPeer::send(*room, HostRemoved{"again"}, room->devices()));
  for (auto& phone : phones) {
    auto message = phone->next();
    ASSERT_TRUE(message);
    EXPECT_EQ(std::get<HostRemoved>(message->body).room, "again");
    // Only "greater" is asked, not the very next number, which leaves open whether the failed send
    // used any up.
    EXPECT_GT(message->seq, seqs[2]);
  }
}

TEST_F(RoomSendTest, AnEnvelopeSealedForOnePhoneDoesNotOpenForAnother) {
  auto room = started();
  auto first = pair(*room, "First");
  auto second = pair(*room, "Second");
  room->hostRemoved("cloud-room", first->deviceId());
  auto envelope = first->nextEnvelope();
  ASSERT_TRUE(envelope);
  EXPECT_EQ(envelope->to, first->deviceId());
  EXPECT_EQ(envelope->from, "mac");
  EXPECT_EQ(envelope->ttlS, static_cast<std::uint64_t>(MacRoom::answerWindow));
  EXPECT_TRUE(first->open(*envelope));
  EXPECT_FALSE(second->open(*envelope));
  // Nor once readdressed: the header is sealed in.
  auto readdressed = *envelope;
  // Only the copy's address changes. The first phone still holds the right key, so its refusal
  // shows that the address is checked along with the contents.
  readdressed.to = second->deviceId();
  EXPECT_FALSE(second->open(readdressed));
  EXPECT_FALSE(first->open(readdressed));
}

TEST_F(RoomSendTest, AFailedSaveFailsTheSendWithNothingSent) {
  auto room = started();
  auto phone = pair(*room);
  ASSERT_TRUE(room->offer(hostOffer(), phone->deviceId()));
  // Takes the first offer off the relay, so the next read can only find something sent later.
  auto before = phone->next();
  ASSERT_TRUE(before);

  store.failWrites = true;
  auto failed = room->offer(hostOffer(), phone->deviceId());
  ASSERT_FALSE(failed);
  EXPECT_TRUE(std::holds_alternative<KeyStoreError>(failed.error()));
  // Returns nothing to check here. Had it gone out, the read after the next offer would find a
  // HostRemoved instead of a HostOffer.
  room->removed("cloud-room");
  store.failWrites = false;

  // The phone got neither; what comes next, also from a room made again, is numbered above all it saw.
  ASSERT_TRUE(room->offer(hostOffer(), phone->deviceId()));
  auto after = phone->next();
  ASSERT_TRUE(after && std::holds_alternative<HostOffer>(after->body));
  room.reset();
  room = started();
  ASSERT_TRUE(room->offer(hostOffer(), phone->deviceId()));
  EXPECT_GT(seqOf(phone->next()), after->seq);
}

TEST_F(RoomSendTest, NoLinkOrNoSuchPhoneSendsNothingAndKeepsTheNumber) {
  // Made but not started, so there is no link to send over yet.
  auto room = make();
  auto state = MacRoomState::fresh();
  // MacRoomPeer::send takes the device itself rather than looking up an id, so one built by hand
  // and never paired will do.
  auto device = MacRoomDevice{"d1", "iPhone", state.key, "", std::string(64, 'a'), std::nullopt, 0, now, now};
  auto notReady = MacRoomPeer::send(*room, HostRemoved{"r"}, device);
  ASSERT_FALSE(notReady);
  EXPECT_EQ(std::get<RelayLinkError>(notReady.error()).kind, RelayLinkError::Case::notReady);

  ASSERT_TRUE(room->start());
  auto phone = pair(*room);
  // Taken after pairing, so that any number used up by pairing is already counted in.
  auto seq = saved()->seq;
  CloudPhoneRoom& cloudRoom = *room;
  EXPECT_EQ(cloudRoom.offer(hostOffer(), "not-a-phone").error(),
            MacRoomFailure(MacRoomError{MacRoomError::Case::noSuchDevice}));
  // An unknown id is passed over quietly, so the unchanged saved number is what shows that nothing
  // was numbered.
  room->hostRemoved("cloud-room", std::string("not-a-phone"));
  EXPECT_EQ(saved()->seq, seq);
  // The next thing the phone gets is numbered right after.
  room->hostRemoved("cloud-room", phone->deviceId());
  EXPECT_EQ(seqOf(phone->next()), seq + 1);
}

TEST_F(RoomSendTest, HostRemovedReachesEveryPhoneThoughOneIsUnreachable) {
  auto room = started();
  auto first = pair(*room, "First");
  auto second = pair(*room, "Second");
  room.reset();
  // A phone saved first whose key no message can be sealed for.
  auto state = *saved();
  // Put in with no room alive, so no running room can save over the edit. It stands at the front
  // so that a send which gave up at its first failure would reach neither real phone.
  state.devices.insert(state.devices.begin(), MacRoomDevice{"broken", "Broken", hpke::Key{}, first->signingKey(),
                                                            std::string(64, 'b'), std::nullopt, 0, now, now});
  ASSERT_TRUE(state.save(keychain));
  room = started();
  room->removed("cloud-room");
  for (auto* phone : {first.get(), second.get()}) {
    auto message = phone->next();
    ASSERT_TRUE(message);
    EXPECT_EQ(std::get<HostRemoved>(message->body).room, "cloud-room");
  }
}

TEST_F(RoomSendTest, APushRidesAlongSealedForTheSamePhoneWithoutANumber) {
  auto room = started();
  // Away: the relay keeps the message and pushes the notice.
  auto phone = pair(*room, "Away", false);
  auto device = room->devices().at(0);
  auto notice = PushNotice::make("q-1", "Codex", "vorn", QuestionOffer::Kind::dialog, "Run the tests?", std::nullopt,
                                 std::nullopt);
  auto seq = saved()->seq;
  ASSERT_TRUE(MacRoomPeer::send(*room, HostRemoved{"r"}, device, notice));
  // The phone was paired as away, so it has to join before it can read what the relay kept for it.
  ASSERT_TRUE(phone->join());
  auto message = phone->next();
  ASSERT_TRUE(message);
  EXPECT_EQ(message->seq, seq + 1);
  // Up by one, not two: the message took a number and the notice beside it took none.
  EXPECT_EQ(saved()->seq, seq + 1);

  Json pushes;
  // Polled, since the push may be recorded after send() has returned. The lambda leaves the last
  // answer in pushes for the checks below.
  ASSERT_TRUE(eventually([&] { return (pushes = control("GET", "/control/pushes")["pushes"]).size() == 1; }));
  auto push = pushes[0]["push"];
  EXPECT_EQ(push["collapse_id"], PushNotice::collapseId("q-1")) << push.dump();
  auto sealed = Envelope::fromValue(push["notice"]);
  ASSERT_TRUE(sealed) << push.dump();
  auto opened = phone->open(*sealed);
  ASSERT_TRUE(opened);
  // An unnumbered message opens with 0.
  EXPECT_EQ(opened->seq, 0u);
  EXPECT_EQ(std::get<PushNotice>(opened->body), notice);
}

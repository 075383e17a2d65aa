#include "vornshared/room/mac_room.h"

#include "common/base64.h"
#include "room_fixture.h"

#include <gtest/gtest.h>

using namespace VornShared;
using namespace VornSharedTest;

namespace {

using RoomMovingTest = RoomTest;

template <class Body>
std::optional<Body> bodyOf(const std::optional<RelayMessage>& message) {
  if (!message || !std::holds_alternative<Body>(message->body)) return std::nullopt;
  return std::get<Body>(message->body);
}

}  // namespace

TEST_F(RoomMovingTest, RemovingAPhoneMovesTheRoomAndTheOthersFollow) {
  auto room = started();
  auto removed = pair(*room, "Removed");
  auto kept = pair(*room, "Kept");
  auto oldRoom = room->room();
  auto keptDevice = room->devices().at(1);

  ASSERT_TRUE(room->remove(removed->deviceId(), "removed on the Mac"));
  auto revoke = bodyOf<Revoke>(removed->next());
  ASSERT_TRUE(revoke);
  EXPECT_EQ(revoke->deviceId, removed->deviceId());
  EXPECT_EQ(revoke->reason, "removed on the Mac");

  // A new room, new key; the kept phone waits in the old one.
  auto newRoom = room->room();
  EXPECT_NE(newRoom, oldRoom);
  auto state = saved();
  EXPECT_EQ(state->room, newRoom);
  ASSERT_EQ(state->retired.size(), 1u);
  EXPECT_EQ(state->retired[0].room, oldRoom);
  EXPECT_EQ(state->retired[0].until, now + MacRoom::unseenLimit);
  EXPECT_EQ(state->retired[0].waiting, std::vector<std::string>{kept->deviceId()});
  // The relay may report the kept phone seen after it was read above: its
  // seen time only rises, and the rest of it stays as it was.
  ASSERT_EQ(state->devices.size(), 1u);
  EXPECT_GE(state->devices[0].lastSeen, keptDevice.lastSeen);
  keptDevice.lastSeen = state->devices[0].lastSeen;
  EXPECT_EQ(state->devices, std::vector<MacRoomDevice>{keptDevice});
  auto view = rooms();
  EXPECT_TRUE(view[newRoom]["devices"].contains(kept->deviceId()));
  EXPECT_FALSE(view[newRoom]["devices"].contains(removed->deviceId()));
  EXPECT_FALSE(view[oldRoom]["devices"].contains(removed->deviceId()));

  auto rekey = bodyOf<Rekey>(kept->next());
  ASSERT_TRUE(rekey);
  EXPECT_EQ(rekey->deviceId, kept->deviceId());
  EXPECT_EQ(rekey->reason, "the room moved");
  EXPECT_EQ(rekey->room, newRoom);
  auto macKey = room->macPublicKey();
  EXPECT_EQ(rekey->macKey, base64::encode(std::span<const uint8_t>(macKey)));

  // Once it shows up in the new room, the old one is closed.
  ASSERT_TRUE(kept->follow(*rekey));
  ASSERT_TRUE(eventually([&] { return saved()->retired.empty(); }));
  ASSERT_TRUE(eventually([&] { return !rooms().contains(oldRoom); }));
  room->hostRemoved("cloud-room");
  EXPECT_EQ(bodyOf<HostRemoved>(kept->next())->room, "cloud-room");
  EXPECT_EQ(room->remove(removed->deviceId(), "again").error(),
            MacRoomFailure(MacRoomError{MacRoomError::Case::noSuchDevice}));
}

// A removal whose new room can't be stored is refused and says so: the
// room, its key and its phones stay as stored, and it goes once it can.
TEST_F(RoomMovingTest, RemovingAPhoneOnAFullDiskIsRefusedAndTheRoomStays) {
  auto room = started();
  auto removed = pair(*room, "Removed");
  auto kept = pair(*room, "Kept");
  const auto oldRoom = room->room();
  const auto oldKey = room->macPublicKey();
  const auto stored = saved();
  ASSERT_TRUE(stored);

  store.failWrites = true;
  auto refused = room->remove(removed->deviceId(), "removed on the Mac");
  store.failWrites = false;
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), MacRoomFailure(KeyStoreError{KeyStoreError::keychain{-36, "the disk is full"}}));
  EXPECT_EQ(room->room(), oldRoom);
  EXPECT_EQ(room->macPublicKey(), oldKey);
  EXPECT_EQ(room->devices().size(), 2u);
  EXPECT_EQ(saved()->room, oldRoom);
  EXPECT_EQ(saved()->devices.size(), 2u);
  EXPECT_TRUE(saved()->retired.empty());

  ASSERT_TRUE(room->remove(removed->deviceId(), "removed on the Mac"));
  EXPECT_NE(room->room(), oldRoom);
  EXPECT_EQ(saved()->room, room->room());
  EXPECT_EQ(saved()->devices.size(), 1u);
}

TEST_F(RoomMovingTest, RemovingTheOnlyPhoneClosesItsOldRoomAtOnce) {
  auto room = started();
  auto phone = pair(*room);
  auto oldRoom = room->room();
  auto invite = room->invite();
  ASSERT_TRUE(room->remove(phone->deviceId(), "removed on the Mac"));
  EXPECT_TRUE(bodyOf<Revoke>(phone->next()));
  EXPECT_TRUE(saved()->retired.empty());
  EXPECT_TRUE(saved()->devices.empty());
  EXPECT_FALSE(rooms().contains(oldRoom));
  EXPECT_TRUE(rooms().contains(room->room()));
  // The open invite went with the old room's key.
  ScriptedPhone late(relay);
  auto moved = *invite;
  moved.room = room->room();
  moved.macKey = std::string(reinterpret_cast<const char*>(room->macPublicKey().data()), 32);
  late.askToPair(moved);
  auto reply = late.pairReply();
  ASSERT_TRUE(reply && std::holds_alternative<PairRefused>(reply->body));
  EXPECT_EQ(std::get<PairRefused>(reply->body).reason, PairRefused::Reason::wrongCode);
}

TEST_F(RoomMovingTest, AnUnseenPhoneIsRetiredAfterThirtyDays) {
  auto room = started();
  auto away = pair(*room, "Away", false);
  auto here = pair(*room, "Here", false);
  auto oldRoom = room->room();

  // Pairing counts as a sighting: exactly 30 days on, both stay.
  now += MacRoom::unseenLimit;
  room->housekeeping();
  EXPECT_EQ(room->room(), oldRoom);
  EXPECT_EQ(room->devices().size(), 2u);

  // One second more for the first; the second was seen meanwhile.
  auto state = *saved();
  room.reset();
  state.devices[1].lastSeen = now;
  ASSERT_TRUE(state.save(keychain));
  now += 1;
  room = started();
  EXPECT_NE(room->room(), oldRoom);
  ASSERT_EQ(room->devices().size(), 1u);
  EXPECT_EQ(room->devices()[0].id, here->deviceId());
  EXPECT_EQ(saved()->retired.at(0).waiting, std::vector<std::string>{here->deviceId()});
  auto view = rooms();
  EXPECT_FALSE(view[oldRoom]["devices"].contains(away->deviceId()));
  EXPECT_TRUE(view[room->room()]["devices"].contains(here->deviceId()));
  EXPECT_FALSE(view[room->room()]["devices"].contains(away->deviceId()));
}

TEST_F(RoomMovingTest, ARetiredRoomIsClosedAfterThirtyDaysThoughAPhoneStillWaits) {
  auto room = started();
  auto removed = pair(*room, "Removed");
  auto waiting = pair(*room, "Waiting", false);
  auto oldRoom = room->room();
  ASSERT_TRUE(room->remove(removed->deviceId(), "removed on the Mac"));
  ASSERT_EQ(saved()->retired.size(), 1u);

  now += MacRoom::unseenLimit - 1;
  room->housekeeping();
  EXPECT_EQ(saved()->retired.size(), 1u);
  EXPECT_TRUE(rooms().contains(oldRoom));
  now += 1;
  room->housekeeping();
  EXPECT_TRUE(saved()->retired.empty());
  EXPECT_FALSE(rooms().contains(oldRoom));
  EXPECT_EQ(room->devices().size(), 1u);
}

TEST_F(RoomMovingTest, ARekeyGoesToAWaitingPhoneWhenItComesBackToTheOldRoom) {
  auto room = started();
  auto removed = pair(*room, "Removed");
  auto away = pair(*room, "Away", false);
  ASSERT_TRUE(room->remove(removed->deviceId(), "removed on the Mac"));
  auto seq = saved()->seq;
  // It joins the old room, where the Mac's retired link sees it.
  ASSERT_TRUE(away->join());
  std::optional<Rekey> rekey;
  // The rekey kept for it at the move, and the one sent when it was seen.
  for (int i = 0; i < 2; ++i) {
    rekey = bodyOf<Rekey>(away->next());
    ASSERT_TRUE(rekey);
    EXPECT_EQ(rekey->room, room->room());
  }
  EXPECT_EQ(saved()->seq, seq + 1);
  ASSERT_TRUE(away->follow(*rekey));
  ASSERT_TRUE(eventually([&] { return saved()->retired.empty(); }));
}

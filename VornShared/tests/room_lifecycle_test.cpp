/*
 * Takes the room through losing its connection, stopping, starting again and being forgotten,
 * against a relay that can be told to close a socket or fail requests. The room waits on a manual
 * clock, so minutes of waiting cost no real time and the tests add up the recorded sleeps. The
 * relay's list of who is online tells whether the room is open. A lost room reopens by itself, so
 * what follows a loss is polled for with eventually.
 */
#include "vornshared/room/mac_room.h"

#include "mac_room_peer.h"
#include "room_fixture.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace VornShared;
using namespace VornSharedTest;

namespace {

using RoomLifecycleTest = RoomTest;

// Seconds the room waited on its clock so far.
std::int64_t waited(clocks::Manual& clock) {
  // The total keeps growing, so a test that wants one stretch subtracts an earlier reading.
  auto sleeps = clock.sleeps();
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::accumulate(sleeps.begin(), sleeps.end(), clocks::Duration::zero()))
      .count();
}

}  // namespace

TEST_F(RoomLifecycleTest, ALostRoomIsOpenedAgainAfterWaitsThatDoubleUpToFiveMinutes) {
  auto room = started();
  auto phone = pair(*room);
  ASSERT_TRUE(rooms()[room->room()]["online"].contains("mac"));

  // Eight openings fail before the ninth goes through.
  failRequests("/v1/rooms", 8);
  control("POST", "/control/close", Json{{"room", room->room()}, {"who", "mac"}, {"code", 4409}});
  ASSERT_TRUE(eventually([&] { return rooms()[room->room()]["online"].contains("mac"); }));
  // Nine openings take nine waits: doubling from 3 reaches 192 at the seventh, and the eighth
  // would be 384 but is held to 300, as is the ninth, 981 seconds in all.
  EXPECT_EQ(waited(waits), 3 + 6 + 12 + 24 + 48 + 96 + 192 + 300 + 300);

  // Open again, it reaches the phones.
  room->hostRemoved("cloud-room");
  auto message = phone->next();
  ASSERT_TRUE(message);
  EXPECT_EQ(std::get<HostRemoved>(message->body).room, "cloud-room");

  // The next loss starts again from the first wait.
  auto before = waited(waits);
  control("POST", "/control/close", Json{{"room", room->room()}, {"who", "mac"}, {"code", 4410}});
  // The relay may still list the Mac from before the close, so being online counts only once a new
  // wait was recorded.
  ASSERT_TRUE(eventually([&] { return waited(waits) > before && rooms()[room->room()]["online"].contains("mac"); }));
  EXPECT_EQ(waited(waits) - before, 3);
}

TEST_F(RoomLifecycleTest, ARoomTheRelayTurnsAwayKeepsTrying) {
  auto room = started();
  failRequests("/v1/rooms", 1000);
  control("POST", "/control/close", Json{{"room", room->room()}, {"who", "mac"}, {"code", 4401}});
  // It goes on trying, past the longest wait.
  ASSERT_TRUE(eventually([&] { return waited(waits) > 2000; }));
  room->stop();
  auto sent = MacRoomPeer::send(*room, HostRemoved{"r"}, MacRoomDevice{});
  ASSERT_FALSE(sent);
  EXPECT_EQ(std::get<RelayLinkError>(sent.error()).kind, RelayLinkError::Case::notReady);
}

TEST_F(RoomLifecycleTest, AStoppedRoomStaysClosedUntilStartedAgain) {
  auto room = started();
  auto opened = room->room();
  room->stop();
  ASSERT_TRUE(eventually([&] { return !rooms()[opened]["online"].contains("mac"); }));
  EXPECT_EQ(waited(waits), 0);
  ASSERT_TRUE(room->start());
  EXPECT_TRUE(rooms()[opened]["online"].contains("mac"));
  // A start the relay refuses says so.
  room->stop();
  failRequests("/v1/rooms", 1);
  auto failed = room->start();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().status, 500u);
}

TEST_F(RoomLifecycleTest, ForgettingClosesEveryRoomAndDeletesTheState) {
  auto room = started();
  auto removed = pair(*room, "Removed");
  auto waiting = pair(*room, "Waiting", false);
  ASSERT_TRUE(room->remove(removed->deviceId(), "removed on the Mac"));
  // forget deletes the saved state, so the names of the rooms are copied out first to look for
  // them afterwards.
  auto state = *saved();
  ASSERT_EQ(state.retired.size(), 1u);
  room.reset();
  ASSERT_TRUE(rooms().contains(state.room));
  ASSERT_TRUE(rooms().contains(state.retired[0].room));

  MacRoom::forget(store, relay);
  EXPECT_FALSE(rooms().contains(state.room));
  EXPECT_FALSE(rooms().contains(state.retired[0].room));
  EXPECT_EQ(keychain.read(MacRoom::account).value(), std::nullopt);
  // Nothing saved: nothing to close, and no failure.
  MacRoom::forget(store, relay);
}

/*
 * Checks the JSON form of the room's saved state and how a room is made from it. The plain tests
 * use MacRoomState alone, writing, damaging and rereading its text, while the fixture tests put a
 * state in the keychain and build a room on it. Both draw on twoPhones(), a sample where each
 * optional member occurs once set and once absent and where saved order differs from pairing
 * order.
 */
#include "vornshared/room/mac_room.h"
#include "vornshared/room/mac_room_state.h"

#include "common/base64.h"
#include "room_fixture.h"

#include <gtest/gtest.h>

using namespace VornShared;
using namespace VornSharedTest;

namespace {

// The key is one byte repeated, pairedAt % 200 + 1, which stays within 1 to 200 for the times used
// here and so fits a uint8_t. 200 gives 1, while 100 and 300 both give 101, so it is the id, not
// the key, that tells devices apart.
MacRoomDevice device(std::string id, std::int64_t pairedAt, std::optional<std::string> pushToken = std::nullopt) {
  hpke::Key key{};
  key.fill(static_cast<uint8_t>(pairedAt % 200 + 1));
  return {std::move(id),
          "iPhone " + std::to_string(pairedAt),
          key,
          std::string(65, '\x04'),
          std::string(64, 'a'),
          std::move(pushToken),
          4,
          pairedAt,
          pairedAt + 10};
}

MacRoomState twoPhones() {
  auto state = MacRoomState::fresh();
  state.seq = 12;
  // The phone paired later is saved first, so a list in saved order can't be mistaken for one in
  // pairing order.
  state.devices = {device("d-late", 200, "push-1"), device("d-early", 100)};
  state.retired = {{"0123456789abcdef0123456789abcdef", "secret", 5000, std::nullopt, std::nullopt},
                   {"fedcba9876543210fedcba9876543210", "other", 6000, state.key, std::vector<std::string>{"d-late"}}};
  return state;
}

Json parsed(const std::string& text) { return Json::parse(text); }

}  // namespace

TEST(RoomState, WrittenWithSortedKeysAndReadBackWhole) {
  auto fresh = MacRoomState::fresh();
  EXPECT_EQ(fresh.room.size(), 32u);
  EXPECT_EQ(fresh.ownerSecret.size(), 64u);
  // Looked for in the raw text, before a parse could reorder the members.
  EXPECT_EQ(fresh.json().find("{\"devices\":[],\"key\":\""), 0u) << fresh.json();
  auto keys = parsed(fresh.json());
  std::vector<std::string> order;
  for (auto it = keys.begin(); it != keys.end(); ++it) order.push_back(it.key());
  EXPECT_EQ(order, (std::vector<std::string>{"devices", "key", "owner_secret", "retired", "room", "seq"}));

  auto state = twoPhones();
  auto written = parsed(state.json());
  // Absent optionals are left out, not written as null.
  EXPECT_FALSE(written["devices"][1].contains("push_token"));
  EXPECT_FALSE(written["retired"][0].contains("key"));
  EXPECT_FALSE(written["retired"][0].contains("waiting"));
  EXPECT_EQ(written["key"], base64::encode(std::span<const uint8_t>(state.key)));
  EXPECT_EQ(MacRoomState::read(state.json()), state);
}

TEST(RoomState, NullCountsAsAbsentAndUnknownKeysAreIgnored) {
  auto state = twoPhones();
  auto written = parsed(state.json());
  // Both nulls go on members the sample leaves absent, so the result must equal the untouched
  // state.
  written["devices"][1]["push_token"] = nullptr;
  written["retired"][0]["waiting"] = nullptr;
  written["later"] = 1;
  EXPECT_EQ(MacRoomState::read(written.dump()), state);
}

TEST(RoomState, AMissingOrDamagedMemberIsNotReadable) {
  struct Case {
    const char* what;
    std::function<void(Json&)> damage;
  };
  // "AAAA" is valid base64 but decodes to 3 bytes, so the length has to be checked apart from the
  // encoding.
  const Case cases[] = {
      {"no retired", [](Json& j) { j.erase("retired"); }},
      {"no seq", [](Json& j) { j.erase("seq"); }},
      {"no token hash", [](Json& j) { j["devices"][0].erase("token_hash"); }},
      {"no last seen", [](Json& j) { j["devices"][0].erase("last_seen"); }},
      {"no until", [](Json& j) { j["retired"][0].erase("until"); }},
      {"short key", [](Json& j) { j["key"] = "AAAA"; }},
      {"phone key not base64", [](Json& j) { j["devices"][0]["hpke_key"] = "not base64!"; }},
      {"retired key too long", [](Json& j) { j["retired"][1]["key"] = base64::encode(std::string(33, 'k')); }},
      {"negative seq", [](Json& j) { j["seq"] = -1; }},
  };
  for (const auto& c : cases) {
    // Each case damages a new copy, so a refusal can only come from that one change.
    auto written = parsed(twoPhones().json());
    c.damage(written);
    EXPECT_FALSE(MacRoomState::read(written.dump())) << c.what;
  }
  // Text that is cut off and text that isn't an object both give an empty result, not an
  // exception.
  EXPECT_FALSE(MacRoomState::read("{\"room\":"));
  EXPECT_FALSE(MacRoomState::read("[]"));
}

using RoomStateTest = RoomTest;

TEST_F(RoomStateTest, AFirstRoomIsMadeAndSavedThenReadBack) {
  auto first = make();
  ASSERT_TRUE(first);
  auto kept = saved();
  ASSERT_TRUE(kept);
  EXPECT_EQ(first->room(), kept->room);
  // The state keeps the private key alone here; the public one is worked out from it, so the two
  // can't drift apart.
  EXPECT_EQ(first->macPublicKey(), *hpke::public_of(kept->key));
  // Gone before the second room is made, so that one can learn the id only from the store.
  first.reset();
  EXPECT_EQ(make()->room(), kept->room);
}

TEST_F(RoomStateTest, ASavedStateThatDoesNotDecodeFailsCreationAndIsKept) {
  // Parses as JSON, but its key has just 3 bytes and "retired" is missing.
  const std::string damaged = "{\"devices\":[],\"key\":\"AAAA\",\"owner_secret\":\"s\",\"room\":\"r\",\"seq\":1}";
  ASSERT_TRUE(keychain.write(damaged, MacRoom::account));
  auto made = MacRoom::make(
      store, relay, "Mac", core, [] { return 0; }, [](const PairingAsk&) { return true; });
  ASSERT_FALSE(made);
  EXPECT_TRUE(std::holds_alternative<DecodeError>(made.error()));
  // The text must be unchanged to the byte: a fresh room written over it would lose the phones it
  // may still name.
  EXPECT_EQ(keychain.read(MacRoom::account).value(), damaged);
}

TEST_F(RoomStateTest, ANewRoomThatCannotBeSavedIsNotMade) {
  // Nothing is saved yet, so make() has to write a fresh state, and that write fails.
  store.failWrites = true;
  auto made = MacRoom::make(
      store, relay, "Mac", core, [] { return 0; }, [](const PairingAsk&) { return true; });
  ASSERT_FALSE(made);
  EXPECT_TRUE(std::holds_alternative<KeyStoreError>(made.error()));
}

TEST_F(RoomStateTest, DevicesByPairingTimeAndKeysInSavedOrder) {
  auto state = twoPhones();
  ASSERT_TRUE(state.save(keychain));
  auto room = make();
  ASSERT_TRUE(room);
  // devices() sorts by pairing time, while phoneKeys() and phones() further down keep the saved
  // order.
  auto devices = room->devices();
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].id, "d-early");
  EXPECT_EQ(devices[1].id, "d-late");
  EXPECT_FALSE(room->isFull());

  // The cloud side sees them in saved order, keys as base64, never a push token.
  const auto& late = state.devices[0];
  EXPECT_EQ(room->phoneKeys()[0],
            (MacRoom::PhoneKeys{"d-late", late.name, base64::encode(std::span<const uint8_t>(late.hpkeKey)),
                                base64::encode(late.signingKey)}));
  auto phones = room->phones();
  ASSERT_EQ(phones.size(), 2u);
  EXPECT_EQ(phones[0].deviceId, "d-late");
  EXPECT_EQ(phones[1].deviceId, "d-early");
  EXPECT_EQ(phones[0].keys.hpkeKey, room->phoneKeys()[0].hpkeKey);
  // This is the phone whose saved state does hold a token, "push-1", so an empty value here shows
  // that it was held back.
  EXPECT_EQ(phones[0].keys.pushToken, std::nullopt);
  EXPECT_EQ(phones[0].keys.pushEnv, std::nullopt);
  // Sorting for devices() must not have changed the order in the store.
  EXPECT_EQ(saved()->devices, state.devices);

  // Two phones left the room open and the third fills it. A room reads the state when it is made,
  // hence the new one.
  state.devices.push_back(device("d-third", 300));
  ASSERT_TRUE(state.save(keychain));
  room = make();
  EXPECT_TRUE(room->isFull());
  EXPECT_EQ(room->invite().error(), MacRoomError{MacRoomError::Case::full});
}

TEST(RoomErrors, SayWhatWasNotDone) {
  EXPECT_EQ(MacRoomError{MacRoomError::Case::full}.text(),
            "This Mac already has 3 iPhones paired. Remove one in Vorn's Settings › iPhone, then pair again.");
  EXPECT_EQ(MacRoomError{MacRoomError::Case::noSuchDevice}.text(), "That iPhone isn't paired.");
}

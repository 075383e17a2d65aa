/*
 * Takes a new Mac through pairing with a room, then checks what a change of room keys does to
 * devices already paired. invite() comes first: it stores an offer in identity.pairing and seals a
 * link with a one-time code to the newcomer's key. A pair_request carrying that code then goes in
 * through on_envelope(), which adds a device or sends a refusal. The tests follow the offer's
 * expiry and count of tries, since these decide which answer comes back.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "cloud/room/room.h"
#include "common/relay_labels.h"
#include "support/room_fixture.h"

namespace {

using cloud::room::Op;
using cloud::room::Send;
using Json = nlohmann::json;

class CloudRoomPairing : public support::RoomTest {
 protected:
  // The fixture's own devices are removed, so devices[0] is the one just paired and the limit on
  // Macs starts from zero.
  CloudRoomPairing() { room->identity.devices = {}; }

  // The invitation for `newcomer`, opened as its Mac opens it: the link's
  // fields by name.
  std::map<std::string, std::string> invite(const support::RoomParty& newcomer, const std::string& pair_id) {
    auto sealed = room->invite(newcomer.keys.public_b64(), pair_id);
    EXPECT_TRUE(sealed.has_value());
    EXPECT_EQ((*sealed)["pair_id"], pair_id);
    EXPECT_EQ((*sealed)["host_key"], room->keys.public_b64());
    // The pair id is part of the associated data, so the blob opens only with the id it was sealed
    // under, as well as the newcomer's keys.
    auto plain = cloud::seal::open_blob(relay_labels::invitation, cloud::room::invite_aad(pair_id),
                                        (*sealed)["enc"].get<std::string>(), (*sealed)["ct"].get<std::string>(),
                                        newcomer.keys, host());
    EXPECT_TRUE(plain.has_value());
    auto object = Json::parse(plain.value_or("{}"));
    EXPECT_EQ(object["name"], "Vorn Cloud");
    std::string link = object.value("invite", "");
    const std::string head = "vorn-pair:v1?";
    EXPECT_TRUE(link.starts_with(head)) << link;
    std::map<std::string, std::string> fields;
    std::stringstream rest(link.substr(head.size()));
    for (std::string piece; std::getline(rest, piece, '&');) {
      // Splits at the first '=' only, so a value that contains one stays whole.
      auto eq = piece.find('=');
      fields[piece.substr(0, eq)] = piece.substr(eq + 1);
    }
    return fields;
  }

  cloud::room::Outs request(support::RoomParty& newcomer, Json body) {
    // Tests that need an unreadable key pass their own; the others get the newcomer's real one,
    // which the reply is sealed to.
    if (!body.contains("hpke_key")) body["hpke_key"] = newcomer.keys.public_b64();
    auto message = newcomer.message("pair_request", std::move(body));
    // An unpaired Mac has no device address yet, so it writes as "pairing:" plus its id, and the
    // reply comes back to that same address.
    auto envelope =
        cloud::wire::seal_message(message, room->identity.room, "pairing:" + newcomer.device_id, "mac", 600, host());
    EXPECT_TRUE(envelope.has_value());
    return room->on_envelope(*envelope);
  }

  // The reply a requester gets, opened with its keys.
  cloud::wire::Message reply_to(const support::RoomParty& newcomer, const cloud::room::Out& out) {
    const auto* send = std::get_if<Send>(&out);
    EXPECT_TRUE(send);
    // EXPECT doesn't stop the function, so a failed match has to return here before `send` is
    // used.
    if (!send) return {};
    EXPECT_EQ(send->envelope.to, "pairing:" + newcomer.device_id);
    EXPECT_EQ(send->envelope.ttl_s, 600u);
    auto plain = cloud::seal::open(send->envelope, newcomer.keys, host());
    EXPECT_TRUE(plain.has_value());
    return cloud::wire::Message::from_json(plain.value_or("")).value_or(cloud::wire::Message{});
  }

  std::string refusal(support::RoomParty& newcomer, Json body) {
    auto outs = request(newcomer, std::move(body));
    // A refusal is a single message with no op beside it, so nothing is registered for a refused
    // device.
    EXPECT_EQ(outs.size(), 1u);
    if (outs.size() != 1) return "";
    auto m = reply_to(newcomer, outs[0]);
    EXPECT_EQ(m.type, "pair_refused");
    return m.body.value("reason", "") + ": " + m.body.value("message", "");
  }

  support::RoomParty newcomer = support::RoomParty::make("55555555555555555555555555555555", "mac");
  const std::string pair_id = "abcdefabcdefabcdefabcdefabcdef01";
};

TEST_F(CloudRoomPairing, TheInvitationHoldsTheLinkToThisRoom) {
  room->facts.version = "1.4.0";
  auto link = invite(newcomer, pair_id);
  EXPECT_EQ(link["room"], room->identity.room);
  EXPECT_EQ(link["relay"], "relay.test");
  EXPECT_EQ(link["exp"], std::to_string(now + 3600));
  // 43 characters is what 32 bytes take in base64 without padding: 256 bits at 6 per character,
  // rounded up.
  EXPECT_EQ(link["mac"].size(), 43u);
  EXPECT_EQ(cloud::seal::public_key(link["mac"]).value(), host());
  EXPECT_EQ(link["otc"].size(), 32u);
  ASSERT_TRUE(room->identity.pairing);
  // The room keeps only the hash of the code; the code itself exists in the sealed link alone.
  // Tries start at 0.
  EXPECT_EQ(*room->identity.pairing,
            (cloud::store::Pairing{pair_id, cloud::seal::sha256_hex(link["otc"]), now + 3600, 0}));
  EXPECT_TRUE(room->dirty);
}

// A bad key must fail before anything is stored, or it would wipe out the invitation already
// waiting.
TEST_F(CloudRoomPairing, AnInvitationForAKeyThatDoesntReadStoresNothing) {
  invite(newcomer, pair_id);
  auto before = room->identity.pairing;
  EXPECT_FALSE(room->invite("not base64!", pair_id));
  EXPECT_EQ(room->identity.pairing, before);
}

TEST_F(CloudRoomPairing, FourWrongCodesLeaveTheOfferThenTheRightOnePairs) {
  auto link = invite(newcomer, pair_id);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(refusal(newcomer, {{"otc", "0"}, {"device_kind", "mac"}}), "wrong_code: That code isn't right.");
  }
  ASSERT_TRUE(room->identity.pairing);
  EXPECT_EQ(room->identity.pairing->tries, 4u);

  // One second before the 3600-second expiry, the last moment the code is good. `dirty` is then
  // cleared because invite() had set it, so the check at the end proves that pairing sets it
  // again.
  now += 3599;
  room->dirty = false;
  auto outs = request(newcomer, {{"otc", link["otc"]}, {"device_kind", "mac"}, {"device_name", "Studio"}});
  ASSERT_EQ(outs.size(), 2u);
  ASSERT_EQ(room->identity.devices.size(), 1u);
  const auto& device = room->identity.devices[0];
  // The op comes before the reply and carries only the token's hash. The token itself goes to the
  // new Mac alone, inside the sealed pair_ok, and the two are matched below by hashing.
  EXPECT_EQ(std::get<Op>(outs[0]).op, Json({{"op", "add_device"},
                                            {"device_id", device.device_id},
                                            {"token_hash", device.token_hash},
                                            {"push_token", nullptr},
                                            {"kind", "mac"}}));
  auto ok = reply_to(newcomer, outs[1]);
  EXPECT_EQ(ok.type, "pair_ok");
  EXPECT_EQ(ok.body["device_id"], device.device_id);
  EXPECT_EQ(ok.body["mac_name"], "Vorn Cloud");
  EXPECT_EQ(cloud::seal::sha256_hex(ok.body.value("device_token", "")), device.token_hash);
  EXPECT_EQ(ok.body.value("device_token", "").size(), 64u);
  EXPECT_EQ(device.kind, "mac");
  EXPECT_EQ(device.name, "Studio");
  EXPECT_EQ(device.hpke_key, newcomer.keys.public_b64());
  EXPECT_EQ(device.paired_at, now);
  EXPECT_FALSE(device.signing_key);
  EXPECT_FALSE(device.via);
  EXPECT_FALSE(room->identity.pairing) << "a right code uses the offer up";
  EXPECT_TRUE(room->dirty);
}

// The expiry second itself is already too late. The late request also clears the offer, and no
// device is added.
TEST_F(CloudRoomPairing, TheRightCodeExactlyAtTheExpiryIsTooLate) {
  auto link = invite(newcomer, pair_id);
  now += 3600;
  EXPECT_EQ(refusal(newcomer, {{"otc", link["otc"]}, {"device_kind", "mac"}}),
            "expired: That invitation has expired. Vorn makes a new one.");
  EXPECT_FALSE(room->identity.pairing);
  EXPECT_TRUE(room->identity.devices.empty());
}

TEST_F(CloudRoomPairing, TheFifthWrongCodeEndsTheOffer) {
  auto link = invite(newcomer, pair_id);
  // These requests have no code at all, which counts as a wrong one. The fifth removes the offer,
  // so even the right code is then told "expired".
  for (int i = 0; i < 5; ++i) refusal(newcomer, {{"device_kind", "mac"}});
  EXPECT_FALSE(room->identity.pairing);
  EXPECT_EQ(refusal(newcomer, {{"otc", link["otc"]}, {"device_kind", "mac"}}),
            "expired: That invitation has expired. Vorn makes a new one.");
}

// Device kind and the limit of three Macs matter only once the code is right, and by then the
// offer is spent. That is why a second invite() is needed before the fourth Mac can be tried.
TEST_F(CloudRoomPairing, ARightCodeFromAPhoneOrAFourthMacIsRefusedAndUsesTheOffer) {
  auto link = invite(newcomer, pair_id);
  EXPECT_EQ(refusal(newcomer, {{"otc", link["otc"]}, {"device_kind", "phone"}}),
            "not_a_mac: Only a Mac pairs this way.");
  EXPECT_FALSE(room->identity.pairing);

  for (const char* id : {"1", "2", "3"}) {
    auto other = support::RoomParty::make(std::string(31, 'c') + id, "mac");
    room->identity.devices.push_back(other.device());
  }
  link = invite(newcomer, pair_id);
  EXPECT_EQ(refusal(newcomer, {{"otc", link["otc"]}, {"device_kind", "mac"}}),
            "full: Di duver already has 3 Macs paired. Remove one first.");
  EXPECT_FALSE(room->identity.pairing);
  EXPECT_EQ(room->identity.devices.size(), 3u);
}

TEST_F(CloudRoomPairing, NamesDefaultToMacAndAreCutAtEightyCharacters) {
  struct Case {
    Json name;
    std::string stored;
  } cases[] = {
      {nullptr, "Mac"},
      {std::string(100, 'n'), std::string(80, 'n')},
      {"\xc3\xa9" + std::string(99, 'e'), "\xc3\xa9" + std::string(79, 'e')},
      {"Wo\trk\x1b[31m Mac\xc2\x85", "Work[31m Mac"},
  };
  for (const auto& c : cases) {
    // Starting each round with no devices makes devices[0] this round's Mac and keeps earlier
    // rounds from filling the limit.
    room->identity.devices.clear();
    auto link = invite(newcomer, pair_id);
    Json body{{"otc", link["otc"]}, {"device_kind", "mac"}};
    if (!c.name.is_null()) body["device_name"] = c.name;
    request(newcomer, body);
    ASSERT_EQ(room->identity.devices.size(), 1u);
    EXPECT_EQ(room->identity.devices[0].name, c.stored);
  }
}

TEST_F(CloudRoomPairing, ASecondInvitationReplacesTheFirst) {
  auto first = invite(newcomer, pair_id);
  invite(newcomer, "ffffffffffffffffffffffffffffffff");
  // There is one offer at a time, so the first code is checked against the second offer and is
  // simply wrong.
  EXPECT_EQ(refusal(newcomer, {{"otc", first["otc"]}, {"device_kind", "mac"}}), "wrong_code: That code isn't right.");
}

TEST_F(CloudRoomPairing, RequestsThatCantBeAnsweredAreDropped) {
  invite(newcomer, pair_id);
  // With a key that can't be read there is nothing to seal a reply to, so the request is dropped
  // without an answer. Like the message of another type below, it doesn't use up a try.
  EXPECT_TRUE(request(newcomer, {{"hpke_key", "nope"}, {"otc", "x"}}).empty());
  auto message = newcomer.message("here");
  auto envelope = cloud::wire::seal_message(message, room->identity.room, "pairing:x", "mac", 600, host());
  EXPECT_TRUE(room->on_envelope(*envelope).empty()) << "not a pairing request";
  EXPECT_EQ(room->identity.pairing->tries, 0u);
}

TEST_F(CloudRoomPairing, RekeyMovesToANewRoomAndTellsEveryDeviceInTheOld) {
  room->identity.devices = {mac.device(), phone.device()};
  // Copies taken before rekey(), which replaces the room, key and owner secret in place; the old
  // values are needed to open the notices and to check the retired record.
  auto old = room->identity;
  auto old_keys = room->keys;
  auto outs = room->rekey("removed on the Mac");
  ASSERT_EQ(outs.size(), 2u);
  EXPECT_NE(room->identity.room, old.room);
  EXPECT_NE(room->identity.key, old.key);
  EXPECT_NE(room->identity.owner_secret, old.owner_secret);
  EXPECT_EQ(room->keys.public_b64(), room->identity.key_pair()->public_b64());
  EXPECT_FALSE(room->identity.opened);
  EXPECT_TRUE(room->readd_all);
  ASSERT_EQ(room->identity.retired.size(), 1u);
  // The old room is kept for a day (86400 seconds) with its secret and key. The devices stay
  // paired and are carried over unchanged.
  EXPECT_EQ(room->identity.retired[0], (cloud::store::Retired{old.room, old.owner_secret, old.key, now + 86400}));
  EXPECT_EQ(room->identity.devices, old.devices);
  support::RoomParty* parties[] = {&mac, &phone};
  for (size_t i = 0; i < 2; ++i) {
    // Devices know only the old room and key, so the notice travels there, sealed by the old key,
    // and brings the new room and key with it.
    EXPECT_EQ(std::get<Send>(outs[i]).envelope.room, old.room);
    auto m = parties[i]->open(outs[i], old_keys.public_key());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, "rekey");
    EXPECT_EQ(m->body, Json({{"device_id", parties[i]->device_id},
                             {"reason", "removed on the Mac"},
                             {"mac_key", room->keys.public_b64()},
                             {"room", room->identity.room}}));
  }
  // A Mac that hasn't moved yet still writes to the old room. Such an envelope must not count, or
  // its sequence number would be recorded for the device.
  auto stale = mac.envelope(mac.message("here"), old.room, old_keys.public_key());
  EXPECT_TRUE(room->on_envelope(stale).empty());
  EXPECT_EQ(stored(mac).last_seq, 0u) << "the old room's envelope is ignored";
}

}  // namespace

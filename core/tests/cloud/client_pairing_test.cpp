// Pairing the Mac from the invitation in its machine record, over the
// relay stand-in with the cloud machine's room run by the test driver,
// then the client's loop joining the room and calling it; and the
// invitations that never lead to a request.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "client_fixture.h"
#include "common/base64.h"
#include "common/relay_labels.h"
#include "relay_standin.h"
#include "support/room_driver.h"

namespace {

using namespace cloud_test;

// Unlike `PairedMac`, the client here starts with a key but no machine link, so that `pair` has to
// make the link itself. The room runs on the wall clock and its frames go through a relay on
// loopback, carried by a `RoomDriver` instead of `pump`.
class Pairing : public ::testing::Test {
 protected:
  void SetUp() override {
    auto relay_made = services::relay::Standin::start({.tls = false});
    ASSERT_TRUE(relay_made) << relay_made.error();
    relay_standin = std::move(*relay_made);
    relay_standin->serve_in_background();
    auto control_made = services::control::Standin::start({.tls = false, .token = "tok"});
    ASSERT_TRUE(control_made) << control_made.error();
    control_standin = std::move(*control_made);
    control_standin->serve_in_background();
    control_standin->set_machine({{"state", "running"}});

    auto identity = cloud::store::HostIdentity::fresh();
    ASSERT_TRUE(identity);
    // The room is given the test relay's own address, which its invitations carry and which the
    // finished link must hold.
    auto made = cloud::room::Room::with_clock(std::move(*identity), relay_standin->url(), core,
                                              [] { return cloud::wire::now(); });
    ASSERT_TRUE(made);
    room.emplace(std::move(*made));
    auto fresh = cloud::store::Vault::fresh();
    ASSERT_TRUE(fresh);
    // The public half is kept as text because the room seals its invitation to it. The same vault
    // is saved below, so the client holds the matching private key.
    mac_public = fresh->key_pair()->public_b64();
    (void)vault->save(*fresh);
    client = std::make_unique<cloud::client::Client>(
        std::make_unique<SharedVault>(vault),
        cloud::client::Options{.control = [this]() -> std::expected<cloud::control::Control, cloud::client::CallError> {
          return cloud::control::Control::for_mac(control_standin->url(), "tok");
        }});
  }

  // A pairing object holding `link` sealed as the cloud machine seals its invitation.
  nlohmann::json sealed_invitation(const std::string& link) {
    // The pair id "p1" goes into the sealing as bound data and again into the object as `pair_id`.
    // Were the two to differ, the blob wouldn't open and the cases about the link's text would
    // never get as far as that text.
    auto key = cloud::seal::public_key(mac_public);
    auto sealed = cloud::seal::seal_blob(relay_labels::invitation, cloud::room::invite_aad("p1"),
                                         Json{{"invite", link}}.dump(), *key, &room->keys);
    return {{"pair_id", "p1"}, {"host_key", room->keys.public_b64()}, {"enc", sealed->enc}, {"ct", sealed->ct}};
  }

  std::unique_ptr<services::relay::Standin> relay_standin;
  std::unique_ptr<services::control::Standin> control_standin;
  std::shared_ptr<support::FakeCore> core = std::make_shared<support::FakeCore>();
  std::optional<cloud::room::Room> room;
  std::shared_ptr<cloud::store::MemoryVault> vault = std::make_shared<cloud::store::MemoryVault>();
  std::string mac_public;
  // Declared last so that it is destroyed first, while the services its `control` callback reaches
  // are still there.
  std::unique_ptr<cloud::client::Client> client;
};

TEST_F(Pairing, TheMacPairsFromItsInvitationThenJoinsAndCalls) {
  // The room's side joins the relay before the Mac asks, so that somebody is there to answer the
  // request.
  auto driver = support::RoomDriver::join(*room, cloud::relay::Relay(relay_standin->url()));
  ASSERT_TRUE(driver) << driver.error();
  auto invitation = room->invite(mac_public, "p1");
  ASSERT_TRUE(invitation);
  // `pair` blocks until the room has answered, and the room moves only while this thread pumps the
  // driver. Called directly, it would wait for an answer nobody could give.
  auto paired = std::async(std::launch::async, [&] { return client->pair(*invitation); });
  ASSERT_TRUE(driver->pump_until([&] { return paired.wait_for(0s) == std::future_status::ready; }, 60s));
  // `pair` returns the reason for a failure, so an empty value means that the Mac is paired.
  auto failed = paired.get();
  ASSERT_FALSE(failed) << *failed;

  auto link = vault->load()->value().machine;
  ASSERT_TRUE(link);
  EXPECT_EQ(link->room, room->identity.room);
  EXPECT_EQ(link->host_key, room->keys.public_b64());
  EXPECT_EQ(link->relay, relay_standin->url());
  // Pairing leaves the link's number at 1; the first message sealed afterwards moves it up to the
  // clock's milliseconds.
  EXPECT_EQ(link->seq, 1u);
  ASSERT_EQ(room->identity.devices.size(), 1u);
  EXPECT_EQ(link->device_id, room->identity.devices[0].device_id);
  EXPECT_EQ(room->identity.devices[0].name, cloud::client::mac_name());
  // The report to the service comes last, and names the pair by the id from the invitation.
  auto told = control_standin->seen().back();
  EXPECT_EQ(told.path, "/v1/cloud/machine/paired");
  EXPECT_EQ(Json::parse(told.body), (Json{{"pair_id", "p1"}}));

  std::thread loop([&] { client->run(); });
  core->answer("inbox.list", Json{{"entries", Json::array()}});
  // The call needs both: the client's own socket open, and the relay's word that the cloud machine
  // is there too.
  bool joined = driver->pump_until([&] {
    auto known = client->known.lock();
    return known->connected && known->host_here;
  });
  std::optional<cloud::client::CallResult> got;
  // A failed join isn't asserted yet. An ASSERT returns from the test, and destroying `loop` while
  // it is still joinable would end the whole process, so the assertions wait until the thread is
  // joined.
  if (joined) {
    auto call = std::async(std::launch::async, [&] { return client->call("inbox.list", Json::object()); });
    EXPECT_TRUE(driver->pump_until([&] { return call.wait_for(0s) == std::future_status::ready; }));
    got = call.get();
  }
  client->stop();
  loop.join();
  ASSERT_TRUE(joined);
  EXPECT_EQ(client->hellos, 1u);
  // The outer optional says that a call was made, the inner one that it brought a result.
  ASSERT_TRUE(got && *got);
  EXPECT_EQ(**got, (Json{{"entries", Json::array()}}));
}

// Each bad invitation must give its own reason, leave the vault as it was and send nothing to the
// service.
TEST_F(Pairing, ABrokenOrForeignInvitationEndsTheAttemptBeforeAnyRequest) {
  auto stored = vault->load()->value();
  auto good = room->invite(mac_public, "p1");
  ASSERT_TRUE(good);
  auto broken_ct = *good;
  broken_ct["ct"] = "AAAA";
  auto no_key = *good;
  no_key.erase("host_key");
  // A well-formed key that didn't seal the invitation: it passes decoding and fails at opening.
  auto other = cloud::seal::KeyPair::generate();
  auto other_key = *good;
  other_key["host_key"] = other->public_b64();
  std::string mac = "&mac=" + room->keys.public_b64();
  std::string room_id = room->identity.room;
  // Complete but for its relay. The last case uses it as it stands, the expiry case adds a relay
  // and a time.
  std::string ok = "vorn-pair:v1?room=" + room_id + "&otc=c" + mac;
  struct Case {
    Json pairing;
    std::string why;
  };
  // The first three fail before the link can be read. The others open properly and fail on the
  // link's text: a wrong prefix or a malformed room both read as no room, and an `exp` equal to
  // the present second has already expired.
  std::vector<Case> cases{
      {broken_ct, "The invitation isn't for this Mac."},
      {no_key, std::string(cloud::seal::to_string(cloud::seal::public_key("").error()))},
      {other_key, "The invitation isn't for this Mac."},
      {sealed_invitation("no prefix?room=" + room_id), "The invitation has no room."},
      {sealed_invitation("vorn-pair:v1?room=ROOM&otc=c" + mac + "&relay=r"), "The invitation has no room."},
      {sealed_invitation("vorn-pair:v1?room=" + room_id + mac + "&relay=r"), "The invitation has no code."},
      {sealed_invitation("vorn-pair:v1?room=" + room_id + "&otc=c&relay=r"), "The invitation has no key."},
      {sealed_invitation("vorn-pair:v1?room=" + room_id + "&otc=c&relay=r&mac=" + other->public_b64()),
       "The invitation's key isn't the one that sealed it."},
      {sealed_invitation(ok + "&relay=r&exp=" + std::to_string(cloud::wire::now())),
       "That invitation has expired. Vorn makes a new one."},
      {sealed_invitation(ok), "The invitation has no relay."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(client->pair(c.pairing), c.why) << c.pairing.dump();
    EXPECT_EQ(vault->load()->value(), stored);
  }
  EXPECT_TRUE(control_standin->seen().empty());
}

// A value is the raw text after the first "=" up to the next "&".
TEST(PairingLink, ParametersReadAsTheyStand) {
  struct Case {
    std::string link;
    std::string name;
    std::optional<std::string> value;
  };
  // An empty value is still a value, while a name without "=" has none. The whole name must match,
  // so "roomy" isn't "room"; the first of two wins, "%20" stays undecoded, and another version's
  // prefix yields nothing.
  std::vector<Case> cases{
      {"vorn-pair:v1?room=&otc=1", "room", ""},      {"vorn-pair:v1?roomy=1&room=2", "room", "2"},
      {"vorn-pair:v1?room", "room", std::nullopt},   {"vorn-pair:v1?room=a%20b&room=c", "room", "a%20b"},
      {"vorn-pair:v2?room=a", "room", std::nullopt}, {"vorn-pair:v1?exp=1=2", "exp", "1=2"},
  };
  for (const auto& c : cases) EXPECT_EQ(cloud::client::field(c.link, c.name), c.value) << c.link;
  EXPECT_EQ(cloud::client::relay_of("vorn-pair:v1?room=a").error(), "The invitation has no relay.");
  EXPECT_EQ(cloud::client::relay_of("vorn-pair:v1?relay=https://r").value(), "https://r");
}

}  // namespace

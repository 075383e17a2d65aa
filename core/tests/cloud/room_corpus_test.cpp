// The room's own envelopes in the relay corpus (room.json) hold what the
// room writes: the same situation played on a room with the corpus's keys
// gives the same messages.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "base/json/decode.h"
#include "cloud/room/room.h"
#include "support/room_fake_core.h"
#include "test_paths.h"

namespace {

using Json = nlohmann::json;

// Private keys in base64. The room's record of its devices gets only the public halves of the
// other two; the tests use the private ones to read as the Mac or the phone.
constexpr const char* kRoomKey = "jh3KklmtlA8ZYL6XjqmF/B92bzWREu0walcEN3NHxWQ=";
constexpr const char* kMacKey = "m86Inc6yQDdsNGQ3zEbU+OdtSGuQWzlUL9x9Axnb61Q=";
constexpr const char* kPhoneKey = "P7rIX1qxEQD+5Z/0bDmCeUaf7b9k/Lxh+AnHCUNh/8s=";

// Indexes the cases by name. A name used twice would keep the last case only, and the count of
// seven in the first test would show it. A file that can't be read leaves no text, and parsing
// then throws.
std::map<std::string, Json> corpus() {
  std::ifstream in(std::string(test_paths::source_dir()) + "/common/tests/fixtures/relay/room.json");
  std::stringstream text;
  text << in.rdbuf();
  std::map<std::string, Json> cases;
  for (auto& c : Json::parse(text.str())) cases[c["name"]] = c;
  return cases;
}

// A message's keys but its number and time.
Json content(Json message) {
  // The number depends on what the room sent before and the time on its clock, so neither can be
  // expected to match the corpus.
  message.erase("seq");
  message.erase("sent_at");
  return message;
}

class CloudRoomCorpus : public ::testing::Test {
 protected:
  CloudRoomCorpus() {
    cloud::store::HostIdentity identity;
    identity.room = "0123456789abcdef0123456789abcdef";
    identity.owner_secret = std::string(64, 'a');
    identity.key = kRoomKey;
    // Takes a private key but stores only its public half, which is all the room needs to seal for
    // a device.
    auto device = [](std::string id, std::string kind, std::string name, const char* key) {
      cloud::store::Device d;
      d.device_id = std::move(id);
      d.kind = std::move(kind);
      d.name = std::move(name);
      d.hpke_key = cloud::seal::KeyPair::from_private_b64(key)->public_b64();
      return d;
    };
    identity.devices = {device("d1", "mac", "Work Mac", kMacKey), device("d2", "phone", "Pocket", kPhoneKey)};
    // The clock reads now through this fixture, so the fixture's members have to outlive the room.
    // Declared last, the room is destroyed first.
    room.emplace(*cloud::room::Room::with_clock(identity, "relay.test", core, [this] { return now; }));
    room->facts.version = "1.0.0";
    room->facts.projects = {Json{{"name", "shop"}}};
  }

  // What `to` reads in `out`, as the corpus writes it.
  Json read(const cloud::room::Out& out, const char* key) {
    const auto& send = std::get<cloud::room::Send>(out);
    auto plain =
        cloud::seal::open(send.envelope, *cloud::seal::KeyPair::from_private_b64(key), room->keys.public_key());
    EXPECT_TRUE(plain.has_value());
    // An envelope that doesn't open has failed the check by now; the empty object only lets the
    // comparison go on.
    return content(Json::parse(plain.value_or("{}")));
  }

  Json expected(const std::string& name) {
    return content(Json::parse(cases.at(name)["plaintext"].get<std::string>()));
  }

  // Opens an envelope with the keys given in its own case, not with the room's. A failed ASSERT
  // leaves only this function, so the loop goes on to the other cases.
  void check_opens(const Json& c) {
    auto envelope = ::json::decode<cloud::seal::Envelope>(Json::parse(c["envelope"].get<std::string>()));
    ASSERT_TRUE(envelope);
    auto sender = cloud::seal::public_key(c["sender_public"].get<std::string>());
    auto plain = cloud::seal::open(
        *envelope, *cloud::seal::KeyPair::from_private_b64(c["recipient_private"].get<std::string>()), *sender);
    ASSERT_TRUE(plain) << c["name"];
    // Compared as text, so number, time and key order count too, unlike in the comparisons through
    // content.
    EXPECT_EQ(*plain, c["plaintext"].get<std::string>());
  }

  std::map<std::string, Json> cases = corpus();
  int64_t now = 1'700'000'000;
  std::shared_ptr<support::FakeCore> core = std::make_shared<support::FakeCore>();
  std::optional<cloud::room::Room> room;
};

TEST_F(CloudRoomCorpus, EveryEnvelopeOpensToItsPlaintext) {
  ASSERT_EQ(cases.size(), 7u);
  for (const auto& [name, c] : cases) check_opens(c);
  auto notice = ::json::decode<cloud::seal::Envelope>(cases["question_to_phone"]["push"]["notice"]);
  ASSERT_TRUE(notice);
  // The notice is held twice, inside the push and as a case of its own, and the two have to stay
  // the same.
  EXPECT_EQ(::json::encode(*notice), Json::parse(cases["notice"]["envelope"].get<std::string>()));
}

TEST_F(CloudRoomCorpus, TheRoomWritesWhatTheCorpusHolds) {
  Json question{{"id", "q1"},
                {"prompt", "Run the tests?"},
                {"command", "npm test\nnpm run lint"},
                {"choices", {{{"key", 1}, {"label", "Yes"}}, {{"key", 2}, {"label", "No"}, {"declines", true}}}}};
  auto outs = room->offer(Json{{"entries",
                                {{{"target", "pane-1"},
                                  {"kind", "claude"},
                                  {"project", "shop"},
                                  {"title", "Tests"},
                                  {"needs_you", true},
                                  {"question", question}}}}});
  ASSERT_GE(outs.size(), 2u);
  EXPECT_EQ(read(outs[1], kPhoneKey), expected("question_to_phone"));
  // The push holds an envelope of its own. Wrapped in a Send without a push, it can be read like
  // the other messages.
  const auto& push = *std::get<cloud::room::Send>(outs[1]).push;
  auto notice = ::json::decode<cloud::seal::Envelope>(push["notice"]);
  ASSERT_TRUE(notice);
  EXPECT_EQ(read(cloud::room::Send{*notice, std::nullopt}, kPhoneKey), expected("notice"));

  // Handed to the room directly, with no envelope around it. Key 2 declines, so no signature is
  // needed.
  cloud::wire::Message answer{
      "answer", 1, now, {{"question_id", "q1"}, {"key", 2}, {"device_id", "d2"}, {"signed_at", 1}}};
  auto status = room->answer(*room->identity.device("d2"), answer);
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(read(status[0], kPhoneKey), expected("status_to_phone"));

  auto mac = *room->identity.device("d1");
  core->answer("host.info", Json{{"devices", Json::array()}});
  EXPECT_EQ(read(room->call(mac, {{"call_id", "c1"}, {"method", "host.info"}})[0], kMacKey), expected("result_to_mac"));
  // No answer is scripted for this name: the error comes from the room itself, which doesn't list
  // the method.
  EXPECT_EQ(read(room->call(mac, {{"call_id", "c2"}, {"method", "host.nothing"}})[0], kMacKey),
            expected("error_to_mac"));
  EXPECT_EQ(read(*room->send_event(mac, "inbox", {{"entries", Json::array()}}, 600), kMacKey),
            expected("inbox_event_to_mac"));

  cloud::wire::Message ask{"diff_request", 2, now, {{"task_id", "t1"}, {"path", "src/a.c"}, {"device_id", "d2"}}};
  auto diff = room->diff(*room->identity.device("d2"), ask);
  ASSERT_EQ(diff.size(), 1u);
  EXPECT_EQ(read(diff[0], kPhoneKey), expected("diff_to_phone"));
}

}  // namespace

// The phone's second session against the cloud machine's own room: the
// core's room with a fake host core, driven over the relay stand-in, adds
// the phone a Mac asks for; the Mac room hands the phone that offer; the
// phone adopts it and talks to the room as a paired phone does.
#include "phone_fixture.h"

#include "base/json/decode.h"
#include "base/json/encode.h"
#include "cloud/relay/relay.h"
#include "cloud/room/room.h"
#include "support/room_driver.h"
#include "support/room_fake_core.h"
#include "support/room_party.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using namespace VornShared;
using namespace VornSharedTest;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view faceIdRefusal = "That task wasn't confirmed with Face ID. Nothing was started.";

class PhoneCloudRoomTest : public PhoneTest {
 protected:
  void SetUp() override {
    PhoneTest::SetUp();
    mac = paired();
    openCloudRoom();
    addPhone();
    there = cloudSession(cloudStore);
    ASSERT_TRUE(there);
    ASSERT_TRUE(there->adopt(mac->hostPairings()[0], *mac->phoneKey()));
    mac->adopted(cloudRoom->identity.room);
    ASSERT_TRUE(there->connect());
  }

  // The core's room with one Mac of its own, joined as the owner.
  void openCloudRoom() {
    auto identity = cloud::store::HostIdentity::fresh();
    ASSERT_TRUE(identity);
    identity->devices = {cloudMac.device()};
    auto made =
        cloud::room::Room::with_clock(std::move(*identity), standin->url(), core, [] { return cloud::wire::now(); });
    ASSERT_TRUE(made);
    cloudRoom.emplace(std::move(*made));
    cloudRoom->facts.projects = {nlohmann::json{{"name", "shop"}}};
    coreRelay.emplace(standin->url());
    auto joined = support::RoomDriver::join(*cloudRoom, *coreRelay);
    ASSERT_TRUE(joined) << joined.error();
    driver.emplace(std::move(*joined));
  }

  // The Mac's "devices.add" for the phone's keys, and the offer the Mac
  // room hands the phone from its answer.
  void addPhone() {
    auto signer = AnswerSigners::load(phoneStore);
    ASSERT_TRUE(signer && *signer);
    nlohmann::json params{{"hpke_key", Sealing::keyText(*hpke::public_of(*mac->phoneKey()))},
                          {"signing_key", base64::encode((*signer)->publicKey())},
                          {"device_name", "Test iPhone"}};
    pairSeq = cloudRoom->identity.seq + 1;
    auto outs = cloudRoom->call(cloudMac.device(), {{"call_id", "c1"}, {"method", "devices.add"}, {"params", params}});
    ASSERT_EQ(outs.size(), 1u);
    auto result = cloudMac.open(outs[0], host());
    ASSERT_TRUE(result);
    ASSERT_EQ(result->body["ok"], true) << result->body.dump();
    phoneId = result->body["result"]["device_id"];
    ASSERT_TRUE(driver->send(std::exchange(cloudRoom->queued, {})));
    // The relay knows the phone before it connects.
    ASSERT_TRUE(eventually([&] { return rooms()[cloudRoom->identity.room]["devices"].contains(phoneId); }));

    auto envelope = Envelope::fromValue(result->body["result"]["envelope"]);
    ASSERT_TRUE(envelope);
    std::string bare = relay.substr(relay.find("://") + 3);
    HostOffer offer{{"cloud", "Di duver", cloudRoom->identity.room, cloudRoom->keys.public_b64(), bare}, *envelope};
    ASSERT_TRUE(room->offerHost(offer, *mac->deviceId()));
    ASSERT_TRUE(eventually([&] { return mac->hostPairings().size() == 1; }));
  }

  const cloud::seal::PublicKey& host() const { return cloudRoom->keys.public_key(); }

  // Runs `call` while the cloud room takes what comes; should the room
  // fail, the phone's clock runs out its wait so the call still returns.
  template <class Call>
  auto pumped(Call call) {
    auto running = std::async(std::launch::async, std::move(call));
    bool done = driver->pump_until([&] { return running.wait_for(0ms) == std::future_status::ready; }, 60s);
    EXPECT_TRUE(done);
    if (!done) return whileTimePasses(phoneClock, [&] { return running.get(); });
    return running.get();
  }

  // The outcome the phone holds for request `id`, once the room's status brought it.
  std::optional<RelayStatus::Outcome> outcomeFor(const std::string& id) {
    std::optional<RelayStatus::Outcome> found;
    driver->pump_until([&] {
      for (const auto& outcome : there->outcomes())
        if (outcome.questionId == id) found = outcome;
      return found.has_value();
    });
    return found;
  }

  // A task start signed with the phone's key over `signed_`, sent as `sent` says.
  std::string sendTaskStart(const TaskStart& signed_, const TaskStart& sent) {
    auto state = there->state();
    auto signer = AnswerSigners::load(phoneStore);
    EXPECT_TRUE(state && signer && *signer);
    auto seq = there->nextSeqForTests();
    auto signature = (*signer)->sign(TaskStart::bytes(state->room, signed_.deviceId, signed_.requestId, signed_.project,
                                                      signed_.kind, signed_.request, seq, signed_.signedAt),
                                     "");
    EXPECT_TRUE(signature);
    TaskStart body = sent;
    body.signature = base64::encode(signature.value_or(""));
    EXPECT_TRUE(there->sendRaw(Json::parse(RelayMessage{seq, RelayClock::now(), body}.json())));
    return body.requestId;
  }

  // The next message of `type` (and `event`, when given) the cloud room
  // sealed to its Mac.
  std::optional<cloud::wire::Message> toCloudMac(cloud::relay::Socket& socket, const std::string& type,
                                                 const std::string& event = "") {
    std::optional<cloud::wire::Message> got;
    driver->pump_until([&] {
      auto frame = socket.recv(10ms);
      if (!frame || !*frame || (**frame).value("op", "") != "deliver") return false;
      auto envelope = ::json::decode<cloud::seal::Envelope>((**frame)["envelope"]);
      if (!envelope) return false;
      (void)socket.send({{"op", "ack"}, {"id", envelope->id}});
      auto m = cloudMac.open(cloud::room::Send{*envelope, std::nullopt}, host());
      if (m && m->type == type && (event.empty() || m->body.value("event", "") == event)) got = std::move(m);
      return got.has_value();
    });
    return got;
  }

  TempFolder cloudData;
  env::Fixed cloudEnv{{"XDG_DATA_HOME", cloudData.path()}};
  KeychainStore cloudStore{std::string(PhoneSession::cloudKeychainService), cloudEnv};
  std::unique_ptr<PhoneSession> mac;
  std::unique_ptr<PhoneSession> there;
  support::RoomParty cloudMac = support::RoomParty::make("0123456789abcdef0123456789abcdef", "mac");
  std::shared_ptr<support::FakeCore> core = std::make_shared<support::FakeCore>();
  std::optional<cloud::room::Room> cloudRoom;
  std::optional<cloud::relay::Relay> coreRelay;
  std::optional<support::RoomDriver> driver;
  std::string phoneId;
  std::uint64_t pairSeq = 0;  // the seq of the room's pair_ok for the phone
};

TEST_F(PhoneCloudRoomTest, TheAdoptedMachineIsWokenAndHeard) {
  auto state = there->state();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->room, cloudRoom->identity.room);
  EXPECT_EQ(state->deviceId, phoneId);
  EXPECT_EQ(state->macSeq, pairSeq);
  EXPECT_EQ(Sealing::keyText(state->macKey), cloudRoom->keys.public_b64());
  EXPECT_TRUE(mac->hostPairings().empty());

  ASSERT_TRUE(there->wakeHost());
  ASSERT_TRUE(eventually([&] { return there->presence() && there->presence()->here; }));
  ASSERT_TRUE(there->here());
  // The room takes the phone's word under its number.
  EXPECT_TRUE(driver->pump_until([&] { return cloudRoom->identity.device(phoneId)->last_seq == state->seq + 1; }));
}

TEST_F(PhoneCloudRoomTest, ASignedTaskStartIsStartedByTheRoom) {
  core->answer("task.start", nlohmann::json{{"task_id", "t1"}});
  auto delivery = pumped([&] { return there->startTask("shop", "claude", "Fix the\ncart", "Start a task"); });
  ASSERT_TRUE(delivery) << describe(delivery.error());
  ASSERT_TRUE(delivery->acknowledged());
  EXPECT_EQ(delivery->outcome->result, RelayStatus::Outcome::Result::sent);
  EXPECT_EQ(delivery->outcome->label, "Started on Di duver.");
  ASSERT_EQ(core->methods(), std::vector<std::string>{"task.start"});
  EXPECT_EQ(core->calls[0].params["prompt"], "Fix the cart");
  EXPECT_EQ(core->calls[0].params["agent_kind"], "claude");
}

TEST_F(PhoneCloudRoomTest, AStartThatWasntWhatWasSignedIsRefused) {
  auto state = there->state();
  ASSERT_TRUE(state);
  TaskStart good{RelayRandom::hex(16), "shop", "claude", "Fix the cart", state->deviceId, RelayClock::now(), {}};
  struct Case {
    std::string what;
    TaskStart signed_;
    TaskStart sent;
  };
  auto changed = good;
  changed.request = "Fix the carT";
  auto other = good;
  other.deviceId = cloudMac.device_id;
  for (auto c : std::vector<Case>{{"a changed byte", good, changed}, {"another device", other, other}}) {
    c.signed_.requestId = c.sent.requestId = RelayRandom::hex(16);
    auto id = sendTaskStart(c.signed_, c.sent);
    auto outcome = outcomeFor(id);
    ASSERT_TRUE(outcome) << c.what;
    EXPECT_EQ(outcome->result, RelayStatus::Outcome::Result::refused) << c.what;
    EXPECT_EQ(outcome->label, faceIdRefusal) << c.what;
  }
  EXPECT_TRUE(core->calls.empty());
}

TEST_F(PhoneCloudRoomTest, ABringBackIsToldToTheMacs) {
  auto macSocket =
      coreRelay->connect(cloudRoom->identity.room,
                         {{"op", "hello"}, {"who", cloudMac.device_id}, {"token", "token of " + cloudMac.device_id}});
  ASSERT_TRUE(macSocket) << macSocket.error();
  auto delivery = pumped([&] { return there->bringBack("shop", std::string("t1"), "Bring shop back"); });
  ASSERT_TRUE(delivery && delivery->acknowledged());
  EXPECT_EQ(delivery->outcome->label, "It comes back when your Mac is next online.");
  // After the machine's report, which told the Mac of the phone.
  auto told = toCloudMac(*macSocket, "event", "bring_back");
  ASSERT_TRUE(told);
  EXPECT_EQ(told->body["data"]["project"], "shop");
  EXPECT_EQ(told->body["data"]["task_id"], "t1");
  EXPECT_EQ(told->body["data"]["device_name"], "Test iPhone");
}

TEST_F(PhoneCloudRoomTest, ASignInGoesLinkCodeDone) {
  core->answer("agents.sign_in", nlohmann::json{{"job", "job-1"}});
  auto opening = pumped([&] { return there->signIn("claude"); });
  ASSERT_TRUE(opening && opening->acknowledged());
  EXPECT_EQ(opening->outcome->label, "Opening the sign-in\u2026");

  // What the machine's sign-in shows reaches the phone with the host's status.
  auto shown = [&](const std::string& state) {
    nlohmann::json signIn{{"kind", "claude"},
                          {"job", "job-1"},
                          {"state", state},
                          {"asks_code", true},
                          {"url", "https://claude.example/sign-in"},
                          {"code", nullptr},
                          {"expires_at", 0},
                          {"error", nullptr}};
    cloudRoom->facts.sign_in = signIn;
    EXPECT_TRUE(driver->send(cloudRoom->restate()));
    return driver->pump_until([&] {
      auto status = there->status();
      return status && status->host && status->host->signIn && status->host->signIn->state == state;
    });
  };
  ASSERT_TRUE(shown("waiting_for_user"));
  EXPECT_EQ(there->status()->host->signIn->url, "https://claude.example/sign-in");

  auto typed = pumped([&] { return there->signInInput("job-1", "  code 42 "); });
  ASSERT_TRUE(typed && typed->acknowledged());
  EXPECT_EQ(typed->outcome->label, "Checking the code\u2026");
  ASSERT_TRUE(shown("done"));
  ASSERT_EQ(core->methods(), (std::vector<std::string>{"agents.sign_in", "agents.sign_in_input"}));
  EXPECT_EQ(core->calls[0].params, (nlohmann::json{{"kind", "claude"}}));
  EXPECT_EQ(core->calls[1].params, (nlohmann::json{{"job", "job-1"}, {"text", "  code 42 "}}));
}

TEST_F(PhoneCloudRoomTest, MoveNoticesTheRoomMakesOpen) {
  // A push goes only to a phone that isn't connected.
  there->stop();
  ASSERT_TRUE(eventually([&] { return !rooms()[cloudRoom->identity.room]["online"].contains(phoneId); }));
  ASSERT_TRUE(driver->send(cloudRoom->notice_phones({{"kind", "moved"}, {"agents", {"w1", "w2"}}})));
  Json push;
  ASSERT_TRUE(eventually([&] {
    auto pushes = control("GET", "/control/pushes")["pushes"];
    for (const auto& kept : pushes)
      if (kept["device_id"] == phoneId) push = kept["push"];
    return !push.is_null();
  }));
  // The payload as the push service hands it: the envelope's keys among its own.
  Json payload = push["notice"];
  payload["aps"] = {{"mutable-content", 1}};
  payload["collapse_id"] = push["collapse_id"];
  auto notice = PhoneSession::openMoveNotice(payload, cloudStore);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->agents, (std::vector<std::string>{"w1", "w2"}));
  EXPECT_EQ(MovePush::words(*notice),
            (MovePush::Words{"2 agents moved to Di duver", "They carry on while your Mac is off."}));
  EXPECT_FALSE(PhoneSession::openMoveNotice(payload, phoneStore));
}

}  // namespace

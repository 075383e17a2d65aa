#include "vornshared/relay/pairing_invite.h"
#include "vornshared/relay/relay_link.h"

#include "base/http/http.h"
#include "base/json/encode.h"
#include "base/json/read.h"
#include "relay_standin.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <thread>

using namespace VornShared;
using namespace std::chrono_literals;
using VornSharedTest::TempFolder;

namespace {

const std::string room = "0123456789abcdef0123456789abcdef";
const std::string pairing = "fedcba9876543210fedcba9876543210";
const std::string secret = "owner-secret";
const std::string token = "device-token";

Envelope envelope(std::string from, std::string to, std::string id, std::uint64_t ttl = 600) {
  return {1, room, std::move(from), std::move(to), std::move(id), ttl, {"ZW5j", "Y3Q="}};
}

// The relay stand-in in process, over TLS or plain HTTP, with links that
// trust its fresh certificate and read the clock the test moves.
class RelayLinkTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    auto made = services::relay::Standin::start({.tls = GetParam()});
    ASSERT_TRUE(made) << made.error();
    standin = std::move(*made);
    standin->serve_in_background();
    trust = folder.write("relay.pem", standin->certificate_pem());
  }

  // Each call makes a new, unconnected link, so one test can play both owner and phone. The links
  // share the address of the fixture's clock: one advance moves time for all of them, and none may
  // outlive the fixture.
  std::unique_ptr<RelayLink> link(std::string base = {}) {
    if (base.empty()) base = standin->url();
    return std::make_unique<RelayLink>(base, room, RelayLinkOptions{trust, &clock});
  }

  // Uses EXPECT because ASSERT can't be used in a function that returns a value. After a failed
  // request, or a body that isn't JSON, the caller gets a null Json and goes on.
  Json control(const std::string& method, const std::string& path, const Json& body = nullptr) const {
    auto got = http::send({.method = method, .url = standin->url() + path, .body = body.is_null() ? "" : body.dump()},
                          {.limit = 10s, .trust = trust});
    EXPECT_TRUE(got) << got.error().detail;
    if (!got) return nullptr;
    EXPECT_EQ(got->status, 200u) << path << " " << got->body;
    return json::parse(got->body).value_or(nullptr);
  }
  Json roomView() const { return control("GET", "/control/rooms")["rooms"][room]; }
  void script(const std::string& prefix, unsigned status, const std::string& body = "",
              std::optional<std::string> location = std::nullopt) const {
    Json asked{{"prefix", prefix}, {"status", status}, {"body", body}, {"times", 1}};
    if (location) asked["location"] = *location;
    control("POST", "/control/answer", asked);
  }

  // The next event within a generous wait, passing over the kinds `skip` holds.
  template <class... Skip>
  static std::optional<RelayEvent> next(RelayLink& link) {
    // An empty one-second slice means either a quiet queue, which is waited on again, or an ended
    // one, which gives nullopt at once without adding a failure of its own.
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
      auto event = link.events().next(1s);
      if (!event) {
        if (link.events().ended()) return std::nullopt;
        continue;
      }
      // With no Skip types the fold over || is false, so next(link) returns the very next event
      // and the caller also proves that nothing came before it.
      if ((std::holds_alternative<Skip>(event->value) || ...)) continue;
      return event;
    }
    ADD_FAILURE() << "no event came";
    return std::nullopt;
  }

  static bool eventually(const std::function<bool()>& holds) {
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
      if (holds()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return holds();
  }

  // Leaves the ready event unread in the queue, so callers have to pass over RelayEvent::ready to
  // reach the event they want.
  std::unique_ptr<RelayLink> openedOwner() {
    auto mac = link();
    EXPECT_TRUE(mac->open(secret));
    EXPECT_TRUE(mac->connect("mac", secret));
    return mac;
  }

  TempFolder folder;
  std::unique_ptr<services::relay::Standin> standin;
  std::string trust;
  clocks::Manual clock;
};

using Devices = RelayEvent::devices;
using Host = RelayEvent::host;
using Seen = RelayEvent::seen;

}  // namespace

namespace VornShared {
// Names the case in a failure's message.
void PrintTo(const RelayEvent& event, std::ostream* out) {
  // index() picks the name, so the order must match the variant's alternatives; a case added or
  // moved there has to be added or moved here. gtest finds PrintTo through argument-dependent
  // lookup, which is why it lives in RelayEvent's namespace.
  static const char* names[] = {"ready", "deliver", "queued", "added",  "removed",
                                "seen",  "devices", "error",  "closed", "host"};
  *out << names[event.value.index()];
  if (const auto* closed = std::get_if<RelayEvent::closed>(&event.value)) *out << " " << closed->code.value_or(0);
}
}  // namespace VornShared

namespace {

TEST_P(RelayLinkTest, RoomPairingAndDevicesRoundTrip) {
  auto mac = link();
  ASSERT_TRUE(mac->open(secret));
  EXPECT_EQ(roomView()["owner_hash"], RelayHash::of(secret));
  EXPECT_EQ(link()->open("another secret").error(), (RelayLinkError{RelayLinkError::Case::refused, 403}));

  // The pairing mailbox works before anyone is connected.
  auto phone = link();
  auto request = envelope("pairing:" + pairing, "mac", "p1");
  ASSERT_TRUE(phone->sendPairRequest(request));
  // A reply that hasn't come yet is a success holding nullopt, not an error; value() would throw
  // on an error.
  EXPECT_EQ(phone->fetchPairReply(pairing).value(), std::nullopt);

  ASSERT_TRUE(mac->connect("mac", secret));
  EXPECT_EQ(next(*mac), (RelayEvent{RelayEvent::ready{"mac"}}));
  // The request was sent before the owner connected, so the relay must have kept it until now.
  EXPECT_EQ(next<Devices>(*mac), (RelayEvent{RelayEvent::deliver{request}}));
  ASSERT_TRUE(mac->ack("p1"));
  auto reply = envelope("mac", "pairing:" + pairing, "r1");
  ASSERT_TRUE(mac->send(reply));
  // A pairing mailbox has no socket, so the reply is queued. Waiting for this event also makes
  // sure the relay has the reply before the phone fetches it.
  EXPECT_EQ(next<Devices>(*mac), (RelayEvent{RelayEvent::queued{"r1"}}));
  EXPECT_EQ(phone->fetchPairReply(pairing).value(), reply);

  ASSERT_TRUE(mac->addDevice("d1", RelayHash::of(token), std::nullopt));
  // Waiting for "added" keeps the phone from connecting below before the relay knows d1.
  EXPECT_EQ(next<Devices>(*mac), (RelayEvent{RelayEvent::added{"d1"}}));
  EXPECT_TRUE(roomView()["devices"]["d1"]["push_token"].is_null());
  ASSERT_TRUE(mac->addDevice("d2", RelayHash::of("other token"), "push-2"));
  EXPECT_EQ(next<Devices>(*mac), (RelayEvent{RelayEvent::added{"d2"}}));

  ASSERT_TRUE(phone->connect("d1", token));
  EXPECT_EQ(next(*phone), (RelayEvent{RelayEvent::ready{"d1"}}));
  EXPECT_EQ(next(*phone), (RelayEvent{RelayEvent::host{{true, false, std::nullopt}}}));
  ASSERT_TRUE(phone->setPushToken("push-1", PushEnvironment::sandbox));
  // wake() serves as a barrier: the test relies on the relay handling one socket's frames in
  // order, so once the host answer is in, the push token sent before it has been stored.
  ASSERT_TRUE(phone->wake());
  EXPECT_EQ(next(*phone), (RelayEvent{RelayEvent::host{{true, false, std::nullopt}}}));
  EXPECT_EQ(roomView()["devices"]["d1"]["push_token"], "push-1");
  EXPECT_EQ(roomView()["devices"]["d1"]["env"], "sandbox");
  ASSERT_TRUE(phone->setPushToken(std::nullopt, PushEnvironment::production));
  ASSERT_TRUE(phone->wake());
  EXPECT_EQ(next(*phone), (RelayEvent{RelayEvent::host{{true, false, std::nullopt}}}));
  EXPECT_TRUE(roomView()["devices"]["d1"]["push_token"].is_null());
  EXPECT_EQ(roomView()["devices"]["d1"]["env"], "production");

  // To a member who is here, at once; to one away, kept, with its push.
  ASSERT_TRUE(mac->send(envelope("mac", "d1", "m1")));
  EXPECT_EQ(next(*phone), (RelayEvent{RelayEvent::deliver{envelope("mac", "d1", "m1")}}));
  PushRequest push{envelope("mac", "d2", "n1"), PushNotice::collapseId("q1")};
  ASSERT_TRUE(mac->send(envelope("mac", "d2", "m2"), push));
  // A queued event for m1 would come first and fail this, since d1 was connected and got it
  // directly. The extra parentheses keep the macro from splitting next<Devices, Seen> at its
  // comma.
  EXPECT_EQ((next<Devices, Seen>(*mac)), (RelayEvent{RelayEvent::queued{"m2"}}));
  auto pushes = control("GET", "/control/pushes")["pushes"];
  ASSERT_EQ(pushes.size(), 1u);
  EXPECT_EQ(pushes[0]["device_id"], "d2");
  EXPECT_EQ(pushes[0]["push_token"], "push-2");
  EXPECT_EQ(pushes[0]["push"], json::encode(push));

  ASSERT_TRUE(mac->removeDevice("d1"));
  EXPECT_EQ((next<Devices, Seen>(*mac)), (RelayEvent{RelayEvent::removed{"d1"}}));
  EXPECT_EQ(next(*phone), (RelayEvent{RelayEvent::closed{RelayClose::revoked}}));
  EXPECT_TRUE(phone->events().ended());
  // After the relay has closed the socket an operation fails as transport; after the link's own
  // close() it fails as notReady, as a later test shows.
  EXPECT_EQ(phone->ack("m1").error().kind, RelayLinkError::Case::transport);

  ASSERT_TRUE(mac->closeRoom(secret));
  EXPECT_EQ((next<Devices, Seen>(*mac)), (RelayEvent{RelayEvent::closed{RelayClose::roomClosed}}));
  EXPECT_TRUE(mac->events().ended());
  // Fetching a reply doesn't go over the socket, so it still reaches the relay from a link whose
  // events have ended, and gets 404 for the room that is gone.
  EXPECT_EQ(mac->fetchPairReply(pairing).error(), (RelayLinkError{RelayLinkError::Case::refused, 404}));
}

TEST_P(RelayLinkTest, PingsEveryThirtySecondsOfItsClock) {
  auto mac = openedOwner();
  auto pings = [&] { return roomView()["online"]["mac"]["pings"].get<int>(); };
  clock.advance(29s);
  // A frame round trip shows the link has read its clock since.
  ASSERT_TRUE(mac->addDevice("d1", "h", std::nullopt));
  EXPECT_EQ((next<RelayEvent::ready, Devices>(*mac)), (RelayEvent{RelayEvent::added{"d1"}}));
  // 29 seconds is one short of the interval; the next second makes 30 and the first ping, and 30
  // more make 60 and the second.
  EXPECT_EQ(pings(), 0);
  clock.advance(1s);
  EXPECT_TRUE(eventually([&] { return pings() == 1; }));
  clock.advance(30s);
  EXPECT_TRUE(eventually([&] { return pings() == 2; }));
}

TEST_P(RelayLinkTest, ConnectRefusals) {
  auto mac = link();
  ASSERT_TRUE(mac->open(secret));
  EXPECT_EQ(link()->connect("mac", "wrong").error().kind, RelayLinkError::Case::notAllowed);
  EXPECT_EQ(link()->connect("d9", token).error().kind, RelayLinkError::Case::notAllowed);

  control("POST", "/control/before_ready", {{"room", room}, {"frames", {{{"op", "error"}, {"error", "x"}}}}});
  auto early = link();
  EXPECT_EQ(early->connect("mac", secret).error().kind, RelayLinkError::Case::notReady);
  // A failed connect is told through its result alone: the queue gets no event and stays open.
  EXPECT_EQ(early->events().next(100ms), std::nullopt);
  EXPECT_FALSE(early->events().ended());

  // The relay closes the socket after the hello, before "ready": its code says whether this member may come back.
  const std::pair<int, RelayLinkError::Case> closes[] = {{RelayClose::revoked, RelayLinkError::Case::notAllowed},
                                                         {RelayClose::notAllowed, RelayLinkError::Case::notAllowed},
                                                         {RelayClose::replaced, RelayLinkError::Case::transport}};
  for (const auto& [code, kind] : closes) {
    control("POST", "/control/before_ready", {{"room", room}, {"frames", Json::array()}, {"close", code}});
    EXPECT_EQ(link()->connect("mac", secret).error().kind, kind) << code;
  }

  // The secret is right for `room`, but no room was opened under this id, so the failure is
  // notAllowed rather than transport.
  auto gone = std::make_unique<RelayLink>(standin->url(), pairing, RelayLinkOptions{trust, &clock});
  EXPECT_EQ(gone->connect("mac", secret).error().kind, RelayLinkError::Case::notAllowed);

  // A refused handshake whose probe doesn't say the room is gone is the socket's own failure.
  script("/v1/rooms/" + room + "/socket", 500);
  EXPECT_EQ(link()->connect("mac", secret).error().kind, RelayLinkError::Case::transport);
  // No redirect is followed, to the socket or over HTTP.
  script("/v1/rooms/" + room + "/socket", 307, "", "https://elsewhere.example/v1/rooms/" + room + "/socket");
  EXPECT_EQ(link()->connect("mac", secret).error().kind, RelayLinkError::Case::transport);
  script("/v1/rooms", 307, "", "https://elsewhere.example/v1/rooms");
  // Over HTTP the redirect comes back as a refusal with its own status, where the socket above
  // gives transport.
  EXPECT_EQ(link()->open(secret).error(), (RelayLinkError{RelayLinkError::Case::refused, 307}));
  script("/v1/rooms/" + room + "/pair/", 200, R"({"no":"envelope"})");
  // A 200 whose body isn't an envelope must not pass for "no reply yet".
  EXPECT_EQ(link()->fetchPairReply(pairing).error().kind, RelayLinkError::Case::undecodable);
}

TEST_P(RelayLinkTest, AddressesThatAreNotSafeSendNothing) {
  std::string port = standin->url().substr(standin->url().rfind(':'));
  // In order: a scheme that isn't HTTP, plain HTTP to another machine, no scheme, a host name that
  // only begins like the loopback address, a user name, and a query.
  for (std::string base :
       {"ftp://127.0.0.1" + port, "http://10.0.0.1" + port, std::string("relay.example"),
        "http://127.0.0.1.example" + port, "https://me@127.0.0.1" + port, standin->url() + "/?x=1"}) {
    auto bad = link(base);
    EXPECT_EQ(bad->open(secret).error().kind, RelayLinkError::Case::unusable) << base;
    EXPECT_EQ(bad->connect("mac", secret).error().kind, RelayLinkError::Case::unusable) << base;
    EXPECT_EQ(bad->sendPairRequest(envelope("pairing:" + pairing, "mac", "p")).error().kind,
              RelayLinkError::Case::unusable)
        << base;
  }
  EXPECT_TRUE(control("GET", "/control/rooms")["rooms"].empty());
  // Here the base is good and the pairing id is at fault: its dots and slashes would lead out of
  // the pairing path.
  EXPECT_EQ(link()->fetchPairReply("../../control/rooms").error().kind, RelayLinkError::Case::unusable);
}

TEST_P(RelayLinkTest, SocketOperationsWantASocketAndCloseEndsOnce) {
  auto fresh = link();
  EXPECT_EQ(fresh->ack("x").error().kind, RelayLinkError::Case::notReady);
  // Closing a link that never connected still gives one closed event, without a code, and ends the
  // queue; the second close adds nothing.
  fresh->close();
  EXPECT_EQ(next(*fresh), (RelayEvent{RelayEvent::closed{}}));
  EXPECT_TRUE(fresh->events().ended());
  fresh->close();
  EXPECT_EQ(fresh->events().next(10ms), std::nullopt);

  auto mac = openedOwner();
  mac->close();
  EXPECT_EQ((next<RelayEvent::ready, Devices>(*mac)), (RelayEvent{RelayEvent::closed{}}));
  EXPECT_TRUE(mac->events().ended());
  EXPECT_EQ(mac->wake().error().kind, RelayLinkError::Case::notReady);
  // A closed link can't be connected again; a new one has to be made.
  EXPECT_EQ(mac->connect("mac", secret).error().kind, RelayLinkError::Case::notReady);
  EXPECT_TRUE(eventually([&] { return roomView()["online"].empty(); }));
}

INSTANTIATE_TEST_SUITE_P(PlainAndTLS, RelayLinkTest, testing::Bool(),
                         [](const auto& info) { return info.param ? "tls" : "plain"; });

TEST(RelayLinkAddress, SocketAddressKeepsTheBasesPath) {
  EXPECT_EQ(RelayLink::socketAddress("https://relay.example/base", room),
            "wss://relay.example/base/v1/rooms/" + room + "/socket");
  EXPECT_EQ(RelayLink::socketAddress("https://relay.example/base/", room),
            "wss://relay.example/base/v1/rooms/" + room + "/socket");
  EXPECT_EQ(RelayLink::socketAddress("http://localhost:8080", room),
            "ws://localhost:8080/v1/rooms/" + room + "/socket");
  // Plain HTTP is refused for a host that isn't this machine, and the base has to be an HTTP
  // address, not already a socket one.
  EXPECT_EQ(RelayLink::socketAddress("http://relay.example", room), std::nullopt);
  EXPECT_EQ(RelayLink::socketAddress("wss://relay.example", room), std::nullopt);
  // A room the relay named is one path segment; one that would leave its segment is none.
  EXPECT_EQ(RelayLink::socketAddress("https://relay.example", "Room-A_1"),
            "wss://relay.example/v1/rooms/Room-A_1/socket");
  for (const char* bad : {"", "..", "a/b", "a?b", "a#b", "a%2Fb", "a b"})
    EXPECT_EQ(RelayLink::socketAddress("https://relay.example", bad), std::nullopt) << bad;
}

TEST(RelayLinkFrames, ParseTable) {
  using E = RelayEvent;
  // Inside a known op reading is lenient: missing or mistyped text becomes "", a missing time
  // becomes 0, and "here":1 is false because it isn't a boolean. Times lose their fraction, 12.9
  // giving 12, and those too large for int64, such as 1e300, stop at 9223372036854775807.
  struct Case {
    const char* frame;
    // nullopt stands for a frame that gives no event: not a JSON object, an op that is missing,
    // unknown or not text, or a deliver without a whole envelope. "closed" is among the unknown
    // ones, although RelayEvent has a case of that name.
    std::optional<RelayEvent> want;
  } cases[] = {
      {R"({"op":"ready","who":"mac"})", E{E::ready{"mac"}}},
      {R"({"op":"ready"})", E{E::ready{""}}},
      {R"({"op":"queued","id":7})", E{E::queued{""}}},
      {R"({"op":"added","device_id":"a"})", E{E::added{"a"}}},
      {R"({"op":"removed","device_id":"a"})", E{E::removed{"a"}}},
      {R"({"op":"seen","device_id":"a"})", E{E::seen{"a", 0}}},
      {R"({"op":"seen","device_id":"a","at":12.9})", E{E::seen{"a", 12}}},
      {R"({"op":"seen","device_id":"a","at":1e300})", E{E::seen{"a", 9223372036854775807}}},
      {R"({"op":"seen","device_id":"a","at":18446744073709551615})", E{E::seen{"a", 9223372036854775807}}},
      {R"({"op":"devices","devices":[{"device_id":"a","last_seen":5},{"last_seen":7},{"device_id":"a","last_seen":9}]})",
       E{E::devices{{{"a", 9}}}}},
      {R"({"op":"devices","devices":[1,{"device_id":"b"}]})", E{E::devices{{{"b", 0}}}}},
      {R"({"op":"devices"})", E{E::devices{}}},
      {R"({"op":"error","error":"x"})", E{E::error{"x", std::nullopt}}},
      {R"({"op":"error","error":"x","id":"m1"})", E{E::error{"x", "m1"}}},
      {R"({"op":"host"})", E{E::host{{false, false, std::nullopt}}}},
      {R"({"op":"host","here":1,"waking":true,"state":"paused"})", E{E::host{{false, true, "paused"}}}},
      {R"({"op":"deliver","envelope":{"v":1,"room":"r","from":"mac","to":"d","id":"i","ttl_s":5,"body":{"enc":"e","ct":"c"}}})",
       E{E::deliver{{1, "r", "mac", "d", "i", 5, {"e", "c"}}}}},
      {R"({"op":"deliver","envelope":{"v":1}})", std::nullopt},
      {R"({"op":"deliver"})", std::nullopt},
      {R"({"op":"closed"})", std::nullopt},
      {R"({"op":5})", std::nullopt},
      {R"({"who":"mac"})", std::nullopt},
      {R"(["op","ready"])", std::nullopt},
      {"not json", std::nullopt},
  };
  // In the devices rows an entry that has no id or isn't an object is dropped, and a repeated id
  // keeps the later entry: "a" with 5 and then 9 ends as one device with 9.
  for (const auto& c : cases) EXPECT_EQ(RelayEvent::parse(c.frame), c.want) << c.frame;
}

}  // namespace

#include "cloud/relay/relay.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <filesystem>
#include <fstream>
#include <functional>

#include "base/http/http.h"
#include "base/json/read.h"
#include "base/json/write.h"
#include "relay_standin.h"
#include "standin_server.h"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using cloud::relay::Relay;
using cloud::relay::Socket;

// Both ids have the form `is_id` demands, 32 lowercase hex digits. Any other form is refused by
// the client itself, so a test that wants an answer from the relay has to use ids like these.
const std::string kRoom = "0123456789abcdef0123456789abcdef";
const std::string kPairing = "fedcba9876543210fedcba9876543210";
// The secret and the token go in plain form into a hello, while the relay is given only their
// SHA-256 when a room is opened or a device is added.
const std::string kSecret = "owner-secret";
const std::string kToken = "device-token";

// SHA-256 gives 32 bytes, so the result has 64 digits. The `02` in the format keeps a leading
// zero: byte 0x0a becomes "0a", not "a".
std::string sha256_hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
  std::string out;
  for (unsigned i = 0; i < size; ++i) out += fmt::format("{:02x}", digest[i]);
  return out;
}

// Built as JSON rather than as the client's own type, so a test can compare it with a received
// frame directly or erase a field to break it. The body is the same every time; tests tell
// envelopes apart by `id`.
Json envelope(const std::string& from, const std::string& to, const std::string& id, std::uint64_t ttl = 600) {
  return {{"v", 1},
          {"room", kRoom},
          {"from", from},
          {"to", to},
          {"id", id},
          {"ttl_s", ttl},
          {"body", {{"enc", "ZW5j"}, {"ct", "Y3Q="}}}};
}

// `pairing_reply` and `pair_answer` give decoded envelopes, so the expected JSON goes through a
// decode too before the two are compared.
cloud::seal::Envelope as_envelope(const Json& envelope) {
  return json::decode<cloud::seal::Envelope>(envelope).value();
}

// The owner joins as "mac" and proves itself with the secret; a device joins under its id with a
// token. The same token serves every device here, since its hash is registered per device.
Json owner_hello() { return {{"op", "hello"}, {"who", "mac"}, {"secret", kSecret}}; }
Json device_hello(const std::string& id) { return {{"op", "hello"}, {"who", id}, {"token", kToken}}; }

// The relay stand-in in process, over TLS or plain HTTP, with a client that
// trusts its fresh certificate.
class RelayTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    auto made = services::relay::Standin::start({.tls = GetParam()});
    ASSERT_TRUE(made) << made.error();
    standin = std::move(*made);
    standin->serve_in_background();
    std::ofstream(trust) << standin->certificate_pem();
  }
  // Also runs after a SetUp that failed early: resetting an empty pointer does nothing, and
  // removing a file that was never written returns false instead of throwing.
  void TearDown() override {
    standin.reset();
    std::filesystem::remove(trust);
  }

  // A new client on each call. Sockets opened through it go on being used after this temporary is
  // gone, as `owner()` does. Only the ping test passes a clock of its own.
  Relay relay(clocks::Clock& clock = clocks::real()) const { return Relay(standin->url(), trust, clock); }

  // A control request's reply body as JSON.
  Json control(const std::string& method, const std::string& path, const Json& body = nullptr) const {
    // A null `body` sends an empty one. Transport errors, a status other than 200 and an
    // unreadable reply all end in a value instead of an exception, so the test goes on; the first
    // two are recorded as failures. A test that expects a refusal must call `http::send` itself.
    auto got =
        http::send({.method = method, .url = standin->url() + path, .body = body.is_null() ? "" : json::wire(body)},
                   {.limit = 10s, .trust = trust});
    EXPECT_TRUE(got) << got.error().detail;
    if (!got) return nullptr;
    EXPECT_EQ(got->status, 200u) << path << " " << got->body;
    return json::parse(got->body).value_or(nullptr);
  }
  // Indexing a null or a missing key of a mutable nlohmann value gives null, so an unknown room,
  // or a failed request, shows up as null here.
  Json room_view() const { return control("GET", "/control/rooms")["rooms"][kRoom]; }
  void script(const std::string& prefix, unsigned status, const std::string& body = "",
              std::optional<std::string> location = std::nullopt, int times = 1) const {
    Json asked = {{"prefix", prefix}, {"status", status}, {"body", body}, {"times", times}};
    if (location) asked["location"] = *location;
    control("POST", "/control/answer", asked);
  }

  // Can be called again in the same test, since the same owner may reopen its room. The ASSERT
  // leaves only this helper, not the calling test.
  void open() const { ASSERT_TRUE(relay().open_room(kRoom, sha256_hex(kSecret), true)); }
  // Throws because gtest's ASSERT macros can't be used in a function that returns a value; gtest
  // reports the exception as a failure of the test.
  Socket owner() const {
    auto socket = relay().connect(kRoom, owner_hello());
    if (!socket) throw std::runtime_error("the owner can't connect: " + socket.error());
    return std::move(*socket);
  }

  // The next frame within a generous wait, skipping the ops in `skip`.
  static Json next(Socket& socket, std::initializer_list<std::string_view> skip = {}) {
    // Each `recv` has three outcomes: an error means the socket ended and fails the test, an empty
    // result means nothing usable came this time and the loop tries again, and a frame is returned
    // unless its op is skipped. The frame must be a JSON object, because `value` throws on
    // anything else.
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
      auto got = socket.recv(1s);
      EXPECT_TRUE(got) << got.error();
      if (!got) return nullptr;
      if (!*got) continue;
      auto op = (*got)->value("op", "");
      if (std::ranges::find(skip, op) == skip.end()) return **got;
    }
    ADD_FAILURE() << "no frame came";
    return nullptr;
  }
  // The failure the socket ends with, within a generous wait.
  static std::string failure(Socket& socket) {
    // Frames that arrive before the end are dropped, so callers needn't drain the socket first.
    // The text after the loop matches no expected error, so a socket that stays open fails the
    // caller's comparison.
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
      auto got = socket.recv(1s);
      if (!got) return got.error();
    }
    return "no failure came";
  }
  // Waits until `holds` is true of the room's control view.
  void await_room(const std::function<bool(const Json&)>& holds) const {
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
      if (holds(room_view())) return;
      std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "the room never got there: " << room_view().dump();
  }

  // Opens the room, adds a device for the owner's socket and waits for the relay's word.
  Socket with_device(const std::string& id) const {
    // The owner's first frame is the `devices` list, which is skipped here, and `added` is
    // consumed as well. Tests that start from this socket can therefore expect their own answers
    // next. The result is the owner's socket; the device itself isn't connected yet.
    open();
    auto socket = owner();
    EXPECT_TRUE(socket.send({{"op", "add_device"},
                             {"device_id", id},
                             {"token_hash", sha256_hex(kToken)},
                             {"push_token", "push-1"},
                             {"kind", "phone"}}));
    EXPECT_EQ(next(socket, {"devices"}), Json({{"op", "added"}, {"device_id", id}}));
    return socket;
  }

  std::unique_ptr<services::relay::Standin> standin;
  // The process id and the fixture's address keep the files of test processes running side by side
  // apart.
  std::filesystem::path trust =
      std::filesystem::temp_directory_path() / fmt::format("relay-test-{}-{}.pem", getpid(), static_cast<void*>(this));
};

// `Bool()` yields false and true, so each `TEST_P` runs once over plain HTTP and once over TLS,
// with the readable suffix instead of an index.
INSTANTIATE_TEST_SUITE_P(PlainAndTls, RelayTest, testing::Bool(),
                         [](const auto& info) { return info.param ? "tls" : "plain"; });

TEST(RelayAddress, TheBaseAddressGivesHostAndScheme) {
  struct Case {
    const char* base;
    const char* host;
    bool plain;
  };
  const Case cases[] = {
      {"relay.example", "relay.example", false},
      {"https://relay.example", "relay.example", false},
      {"https://relay.example/", "relay.example", false},
      {"  https://relay.example//\n", "relay.example", false},
      {"https://https://relay.example", "relay.example", false},
      {"https://relay.example:8443/base/", "relay.example:8443/base", false},
      {"http://localhost:8080", "localhost:8080", true},
      {"http://127.0.0.1:9000/prefix/", "127.0.0.1:9000/prefix", true},
      {"http://[::1]:9000", "[::1]:9000", true},
      // Loopback without a scheme, as a pairing link names it, is plain; behind https:// it stays TLS.
      {"https://127.0.0.1:9000", "127.0.0.1:9000", false},
      {"localhost:8080", "localhost:8080", true},
      {"[::1]:9000", "[::1]:9000", true},
      {"127.0.0.1.example", "127.0.0.1.example", true},
  };
  for (const auto& c : cases) {
    Relay relay(c.base);
    EXPECT_EQ(relay.host(), c.host) << c.base;
    EXPECT_EQ(relay.plain(), c.plain) << c.base;
  }
}

// Building a `Relay` on such an address works; the refusal comes from each call. Besides ordinary
// hosts the list holds near misses of the loopback names: another 127 address, a longer host name
// that starts with one, and one behind a user part.
TEST(RelayAddress, PlainHttpElsewhereIsRefusedBeforeAnythingIsSent) {
  const char* bases[] = {"http://10.0.0.1",    "http://10.0.0.1:80/",        "http://relay.example",
                         "http://127.0.0.2:1", "http://localhost.example:1", "http://user@127.0.0.1:1",
                         "127.0.0.1.example:1"};
  for (const auto* base : bases) {
    Relay relay(base);
    auto opened = relay.open_room(kRoom, "hash", true);
    ASSERT_FALSE(opened) << base;
    EXPECT_TRUE(opened.error().starts_with("the relay's address can't be used")) << base << ": " << opened.error();
    auto socket = relay.connect(kRoom, owner_hello());
    ASSERT_FALSE(socket) << base;
    EXPECT_TRUE(socket.error().starts_with("the relay's address can't be used")) << base << ": " << socket.error();
    EXPECT_FALSE(relay.close_room(kRoom, kSecret)) << base;
    EXPECT_FALSE(relay.pair_answer(kRoom, kPairing)) << base;
  }
}

// Each bad id breaks one rule: empty, uppercase, 31 digits, 33 digits, a slash, and a letter past
// f. Ids become part of request paths, where a slash would lead to a different path.
TEST(RelayAddress, IdsAreThirtyTwoLowercaseHexDigits) {
  EXPECT_TRUE(cloud::relay::is_id(kRoom));
  for (const char* id :
       {"", "0123456789ABCDEF0123456789abcdef", "0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcdef0",
        "0123456789abcdef/123456789abcdef", "0123456789abcdef0123456789abcdeg"})
    EXPECT_FALSE(cloud::relay::is_id(id)) << id;
}

// Valid JSON followed by more text is dropped whole, not read up to the tail. `is_ready` tolerates
// extra fields but wants an object whose `op` is exactly "ready"; a number there or a non-object
// gives false instead of throwing.
TEST(RelayFrames, TextFramesAreJsonOrNothing) {
  EXPECT_EQ(cloud::relay::frame(R"({"op":"ready"})"), Json({{"op", "ready"}}));
  EXPECT_EQ(cloud::relay::frame("[1,2]"), Json({1, 2}));
  EXPECT_EQ(cloud::relay::frame("not Json"), std::nullopt);
  EXPECT_EQ(cloud::relay::frame(R"({"op":"ready"} tail)"), std::nullopt);
  EXPECT_TRUE(cloud::relay::is_ready({{"op", "ready"}, {"who", "mac"}}));
  for (const auto& other : {Json({{"op", "Ready"}}), Json({{"op", 1}}), Json("ready"), Json::array({"ready"})})
    EXPECT_FALSE(cloud::relay::is_ready(other)) << other.dump();
}

// Only 204 means that there is no reply yet. For the other statuses tried here the body decides,
// so a 404 with an error word fails over the missing `envelope` field and not over its status.
TEST(RelayFrames, APairingReplyHoldsAnEnvelopeOrNothingYet) {
  auto env = envelope("mac", "pairing:" + kPairing, "e1");
  EXPECT_EQ(cloud::relay::pairing_reply({204, nullptr}).value(), std::nullopt);
  EXPECT_EQ(cloud::relay::pairing_reply({200, {{"envelope", env}}}).value(), as_envelope(env));
  EXPECT_EQ(cloud::relay::pairing_reply({200, nullptr}).error(), "invalid type: expected a map");
  EXPECT_EQ(cloud::relay::pairing_reply({404, {{"error", "no_such_room"}}}).error(), "missing field `envelope`");
  EXPECT_FALSE(cloud::relay::pairing_reply({200, {{"envelope", "text"}}}));
  auto without_ttl = env;
  without_ttl.erase("ttl_s");
  EXPECT_FALSE(cloud::relay::pairing_reply({200, {{"envelope", without_ttl}}}));
}

// The word in brackets comes from the reply's `error` field, and "?" stands in when the body has
// none or isn't JSON.
TEST_P(RelayTest, OpeningARoomIsRefusedWithTheStatusAndErrorWord) {
  open();
  open();  // the same owner again
  auto other = relay().open_room(kRoom, sha256_hex("another secret"), false);
  EXPECT_EQ(other.error(), "the relay refused the room (403 owner)");
  script("/v1/rooms", 403, "{}");
  EXPECT_EQ(relay().open_room(kRoom, sha256_hex(kSecret), true).error(), "the relay refused the room (403 ?)");
  script("/v1/rooms", 500, "not Json");
  EXPECT_EQ(relay().open_room(kRoom, sha256_hex(kSecret), true).error(), "the relay refused the room (500 ?)");
  // The refused opening by the other secret asked for `wake` false; the room still has the owner's
  // value.
  EXPECT_EQ(room_view()["wake"], true);
}

// The ids include paths that would climb out of `/v1/rooms`, one digit too few and a trailing
// slash. The good room is opened first, so the final count of 1 shows that no other was made.
TEST_P(RelayTest, ABadIdIsRefusedBeforeAnyRequest) {
  open();
  auto r = relay();
  EXPECT_FALSE(r.open_room("ROOM", "hash", true));
  EXPECT_FALSE(r.pair("../control/rooms", envelope("pairing:x", "mac", "e1")));
  EXPECT_FALSE(r.pair_answer(kRoom, "../../x"));
  EXPECT_FALSE(r.close_room(kRoom.substr(1), kSecret));
  EXPECT_FALSE(r.connect(kRoom + "/", owner_hello()));
  EXPECT_EQ(control("GET", "/control/rooms")["rooms"].size(), 1u);
}

TEST_P(RelayTest, APairingGoesToTheOwnerAndItsReplyIsPolled) {
  open();
  auto r = relay();
  EXPECT_EQ(r.pair_answer(kRoom, kPairing).value(), std::nullopt);  // 204
  // A pairing party has no socket and no token. It posts its request over HTTP under the address
  // "pairing:" plus its id, and the owner answers to that same address on its socket.
  auto request = envelope("pairing:" + kPairing, "mac", "e1");
  ASSERT_TRUE(r.pair(kRoom, request));
  // Kept for the absent owner, handed over once it joins.
  auto socket = owner();
  EXPECT_EQ(next(socket, {"devices"}), Json({{"op", "deliver"}, {"envelope", request}}));
  auto reply = envelope("mac", "pairing:" + kPairing, "e2");
  ASSERT_TRUE(socket.send_envelope(reply));
  // The reply is queued because nobody is connected under that address; it waits for the poll
  // below, which takes it out.
  EXPECT_EQ(next(socket), Json({{"op", "queued"}, {"id", "e2"}}));
  EXPECT_EQ(r.pair_answer(kRoom, kPairing).value(), as_envelope(reply));
  EXPECT_EQ(r.pair_answer(kRoom, kPairing).value(), std::nullopt);  // taken
  // Thirty-two times 'a' is a well-formed id, so this request passes the client's own check and
  // the 404 is the relay's.
  EXPECT_EQ(r.pair(std::string(32, 'a'), request).error(), "the relay refused the pairing (404 no_such_room)");
  script("/v1/rooms/" + kRoom + "/pair/", 200, "not Json");
  EXPECT_EQ(r.pair_answer(kRoom, kPairing).error(), "invalid type: expected a map");
}

// A 404 counts as success, so closing can be repeated after an uncertain first try. A wrong secret
// and a server error stay failures, and the socket still open in the room ends with 4410.
TEST_P(RelayTest, ClosingTakesAGoneRoomAsClosed) {
  open();
  auto socket = owner();
  auto r = relay();
  EXPECT_EQ(r.close_room(kRoom, "wrong secret").error(), "the relay refused (403)");
  ASSERT_TRUE(r.close_room(kRoom, kSecret));
  EXPECT_EQ(failure(socket), "the relay closed the socket (4410)");
  EXPECT_TRUE(r.close_room(kRoom, kSecret));  // 404
  script("/v1/rooms/" + kRoom + "/close", 500);
  EXPECT_EQ(r.close_room(kRoom, kSecret).error(), "the relay refused (500)");
  // A gone room's socket is refused at the handshake, and its probe says why.
  EXPECT_FALSE(r.connect(kRoom, owner_hello()));
  // `connect` sees only a failed handshake. A plain GET on the same path brings back the status
  // and the error word.
  auto probe = http::send({.method = "GET", .url = standin->url() + "/v1/rooms/" + kRoom + "/socket"},
                          {.limit = 10s, .trust = trust});
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->status, 404u);
  EXPECT_EQ(json::parse(probe->body).value(), Json({{"error", "no_such_room"}}));
}

TEST_P(RelayTest, AnUnreachableRelayIsSaidSo) {
  auto port = boost::asio::ip::tcp::endpoint{};
  {
    // A port nobody listens on any more.
    boost::asio::io_context io;
    // Port 0 lets the system pick a free port. The acceptor closes at the end of the block, after
    // which a connection to that port is refused.
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    port = acceptor.local_endpoint();
  }
  Relay gone(fmt::format("{}://127.0.0.1:{}", GetParam() ? "https" : "http", port.port()), trust);
  EXPECT_TRUE(gone.open_room(kRoom, "hash", true).error().starts_with("the relay can't be reached (connecting: "));
}

TEST_P(RelayTest, FramesBeforeReadyAreGivenFirstInOrder) {
  open();
  control("POST", "/control/before_ready",
          {{"room", kRoom}, {"frames", {{{"op", "early"}, {"n", 1}}, {{"op", "early"}, {"n", 2}}}}});
  auto socket = owner();
  EXPECT_EQ(next(socket), Json({{"op", "early"}, {"n", 1}}));
  EXPECT_EQ(next(socket), Json({{"op", "early"}, {"n", 2}}));
  EXPECT_EQ(next(socket), Json({{"op", "devices"}, {"devices", Json::array()}}));
  // Nothing more: a zero limit waits its floor and gives nothing.
  EXPECT_EQ(socket.recv(0ms).value(), std::nullopt);
}

// A relay that floods the wait for `ready` gets its first frames kept, up
// to a count and a size, and the socket still opens behind them.
TEST_P(RelayTest, AFloodBeforeReadyIsKeptOnlyUpToItsBounds) {
  struct Case {
    size_t frames;
    size_t bytes;
  };
  const size_t mib = size_t{1} << 20;
  // Each bound passed twice over, no more: the whole flood is read within
  // the wait for `ready`, over TLS on a loaded machine too.
  for (const Case c : {Case{2 * Relay::kMostEarly, 1024}, Case{2 * Relay::kMostEarlyBytes / mib, mib}}) {
    // Reopening works on the second turn because the owner is the same.
    open();
    control("POST", "/control/flood", {{"room", kRoom}, {"frames", c.frames}, {"bytes", c.bytes}});
    auto socket = owner();
    size_t kept = 0;
    size_t kept_bytes = 0;
    // Flood frames have the op "deliver". The first frame with another op, the `devices` list
    // after `ready`, ends the count and is consumed by it.
    for (Json got = next(socket); got.value("op", "") == "deliver"; got = next(socket)) {
      ++kept;
      kept_bytes += json::wire(got).size();
    }
    // Whichever bound is reached first decides. With frames of 1 MiB the size bound lets through
    // as many frames as it has MiB, unless the count bound is lower.
    EXPECT_EQ(kept, std::min(Relay::kMostEarly, Relay::kMostEarlyBytes / c.bytes)) << c.frames << " of " << c.bytes;
    EXPECT_LE(kept_bytes, Relay::kMostEarlyBytes);
    socket.close();
  }
}

TEST_P(RelayTest, EnvelopesReachAPresentDeviceAndWaitForAnAbsentOne) {
  auto socket = with_device("d1");
  auto kept = envelope("mac", "d1", "e1");
  // The device isn't connected, so the envelope is kept and the optional second argument goes out
  // as a push to the token given when the device was added.
  ASSERT_TRUE(socket.send_envelope(kept, Json({{"notice", "n"}, {"collapse_id", "c1"}})));
  EXPECT_EQ(next(socket), Json({{"op", "queued"}, {"id", "e1"}}));
  auto pushes = control("GET", "/control/pushes")["pushes"];
  ASSERT_EQ(pushes.size(), 1u);
  EXPECT_EQ(pushes[0]["device_id"], "d1");
  EXPECT_EQ(pushes[0]["push_token"], "push-1");
  EXPECT_EQ(pushes[0]["push"], Json({{"notice", "n"}, {"collapse_id", "c1"}}));

  auto device = relay().connect(kRoom, device_hello("d1"));
  ASSERT_TRUE(device) << device.error();
  EXPECT_EQ(next(*device), Json({{"op", "host"}, {"here", true}}));
  EXPECT_EQ(next(*device), Json({{"op", "deliver"}, {"envelope", kept}}));
  // The device's arrival is reported to the owner. This frame has to be read here, or it would
  // stand in the way of the `deliver` expected below.
  EXPECT_EQ(next(socket)["op"], "seen");
  // Kept until acked.
  ASSERT_TRUE(device->send({{"op", "ack"}, {"id", "e1"}}));
  // An ack gets no answer, so the view is polled. Both a missing entry and an empty list count as
  // nothing kept.
  await_room([](const Json& room) { return !room["kept"].contains("d1") || room["kept"]["d1"].empty(); });

  auto live = envelope("mac", "d1", "e2");
  ASSERT_TRUE(socket.send_envelope(live));
  EXPECT_EQ(next(*device), Json({{"op", "deliver"}, {"envelope", live}}));
  auto back = envelope("d1", "mac", "e3");
  ASSERT_TRUE(device->send_envelope(back));
  EXPECT_EQ(next(socket), Json({{"op", "deliver"}, {"envelope", back}}));
  // Still the one push from the start: the traffic between two connected members added none.
  EXPECT_EQ(control("GET", "/control/pushes")["pushes"].size(), 1u);
}

TEST_P(RelayTest, AnEnvelopeIsKeptNoLongerThanItsTtl) {
  auto socket = with_device("d1");
  ASSERT_TRUE(socket.send_envelope(envelope("mac", "d1", "short", 60)));
  EXPECT_EQ(next(socket), Json({{"op", "queued"}, {"id", "short"}}));
  ASSERT_TRUE(socket.send_envelope(envelope("mac", "d1", "long", 600)));
  EXPECT_EQ(next(socket), Json({{"op", "queued"}, {"id", "long"}}));
  control("POST", "/control/clock", {{"advance_s", 61}});
  auto kept = room_view()["kept"]["d1"];
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0]["envelope"]["id"], "long");
  auto device = relay().connect(kRoom, device_hello("d1"));
  ASSERT_TRUE(device) << device.error();
  EXPECT_EQ(next(*device, {"host"})["envelope"]["id"], "long");
}

TEST_P(RelayTest, TheRelayRefusesWhatDoesNotFit) {
  auto socket = with_device("d1");
  struct Case {
    Json frame;
    Json answer;
  };
  // The answer repeats the envelope's id where there is a valid envelope to take it from; the
  // third case has only `to`, so its answer carries none. All cases share one socket, which shows
  // that none of these refusals closes it.
  const Case cases[] = {
      {{{"op", "send"}, {"envelope", envelope("d1", "d1", "e1")}},
       {{"op", "error"}, {"error", "bad_from"}, {"id", "e1"}}},
      {{{"op", "send"}, {"envelope", envelope("mac", "d9", "e2")}},
       {{"op", "error"}, {"error", "no_such_member"}, {"id", "e2"}}},
      {{{"op", "send"}, {"envelope", {{"to", "d1"}}}}, {{"op", "error"}, {"error", "bad_envelope"}}},
      {{{"op", "remove_device"}, {"device_id", "d9"}}, {{"op", "error"}, {"error", "no_such_device"}}},
      {{{"op", "watch"}, {"on", true}}, {{"op", "error"}, {"error", "not_device"}}},
      {{{"op", "dance"}}, {{"op", "error"}, {"error", "unknown_op"}}},
      {{{"no", "op"}}, {{"op", "error"}, {"error", "bad_frame"}}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(socket.send(c.frame));
    EXPECT_EQ(next(socket), c.answer) << c.frame.dump();
  }
}

// The removed device's own socket ends with 4403. A later attempt ends with 4401 instead, because
// the relay then has no device to match the token against.
TEST_P(RelayTest, ARemovedDeviceIsClosedWith4403) {
  auto socket = with_device("d1");
  auto device = relay().connect(kRoom, device_hello("d1"));
  ASSERT_TRUE(device) << device.error();
  ASSERT_TRUE(socket.send({{"op", "remove_device"}, {"device_id", "d1"}}));
  EXPECT_EQ(failure(*device), "the relay closed the socket (4403)");
  EXPECT_EQ(next(socket, {"seen"}), Json({{"op", "removed"}, {"device_id", "d1"}}));
  // Its token no longer opens the room.
  auto again = relay().connect(kRoom, device_hello("d1"));
  EXPECT_EQ(again.error(), "the relay closed the socket (4401)");
}

TEST_P(RelayTest, TheControlClosesAMemberWithTheCodeAsked) {
  open();
  // Every turn needs a new owner socket, since the one before was closed.
  for (int code : {4401, 4403, 4409, 4410}) {
    auto socket = owner();
    control("POST", "/control/close", {{"room", kRoom}, {"who", "mac"}, {"code", code}});
    EXPECT_EQ(failure(socket), fmt::format("the relay closed the socket ({})", code));
  }
  // Sent directly because `control` would record any status but 200 as a failure.
  auto refused = http::send(
      {.url = standin->url() + "/control/close", .body = json::wire({{"room", kRoom}, {"who", "mac"}, {"code", 1000}})},
      {.limit = 10s, .trust = trust});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400u);
}

TEST_P(RelayTest, AHelloThatProvesNothingIsClosedWith4401) {
  open();
  // In turn: a wrong secret, no secret, a device that was never added, and the right secret under
  // an op other than `hello`. `connect` waits for `ready`, so the close reaches the caller as its
  // error and no socket is handed out.
  for (const auto& hello :
       {Json({{"op", "hello"}, {"who", "mac"}, {"secret", "wrong"}}), Json({{"op", "hello"}, {"who", "mac"}}),
        Json({{"op", "hello"}, {"who", "d1"}, {"token", kToken}}),
        Json({{"op", "send"}, {"who", "mac"}, {"secret", kSecret}})}) {
    auto socket = relay().connect(kRoom, hello);
    ASSERT_FALSE(socket) << hello.dump();
    EXPECT_EQ(socket.error(), "the relay closed the socket (4401)") << hello.dump();
  }
}

// One member holds one socket at a time. The newer one wins and works on, and the older ends with
// 4409.
TEST_P(RelayTest, ASecondSocketReplacesTheFirst) {
  open();
  auto first = owner();
  auto second = owner();
  EXPECT_EQ(failure(first), "the relay closed the socket (4409)");
  EXPECT_EQ(next(second), Json({{"op", "devices"}, {"devices", Json::array()}}));
}

TEST_P(RelayTest, TheStandinBoundsWhatItReads) {
  open();
  auto socket = owner();
  EXPECT_EQ(next(socket)["op"], "devices");
  // A hundred nested arrays are valid JSON, so it is the depth that gets the frame turned down,
  // and the socket stays usable. The next message holds 1048576 characters plus its wrapping, and
  // that size ends the socket with 1009, WebSocket's code for a message too big.
  std::string deep(100, '[');
  deep += std::string(100, ']');
  ASSERT_TRUE(socket.send(Json::parse(R"({"op":"send","envelope":)" + deep + "}")));
  EXPECT_EQ(next(socket), Json({{"op", "error"}, {"error", "bad_frame"}}));
  ASSERT_TRUE(socket.send({{"op", "send"}, {"envelope", std::string(1 << 20, 'x')}}));
  EXPECT_EQ(failure(socket), "the relay closed the socket (1009)");
  // An HTTP body of that size is cut off without a usable answer, so the client reports a relay it
  // can't reach rather than a refusal.
  auto big = relay().open_room(kRoom, std::string(1 << 20, 'a'), true);
  ASSERT_FALSE(big);
  EXPECT_TRUE(big.error().starts_with("the relay can't be reached")) << big.error();
}

TEST_P(RelayTest, TheHandshakeFollowsRedirectsOnlyToTheSameAddress) {
  open();
  auto path = "/v1/rooms/" + kRoom + "/socket";
  // Answered once, so the second request to the same path gets the real handshake.
  script(path, 307, "", path);
  auto followed = relay().connect(kRoom, owner_hello());
  ASSERT_TRUE(followed) << followed.error();

  // Another port on the same host gets nothing, not even a connection.
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor elsewhere(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  // Lets the `accept` below return at once. `would_block` then proves that no connection is
  // waiting, where a blocking accept would hang.
  elsewhere.non_blocking(true);
  script(path, 307, "",
         fmt::format("{}://127.0.0.1:{}{}", GetParam() ? "wss" : "ws", elsewhere.local_endpoint().port(), path));
  auto refused = relay().connect(kRoom, owner_hello());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "a redirect to another address");
  boost::system::error_code ec;
  elsewhere.accept(ec);
  EXPECT_EQ(ec, boost::asio::error::would_block);

  // Each redirect is allowed by address, but four in a row exceed what the client follows.
  script(path, 302, "", path, 4);
  EXPECT_EQ(relay().connect(kRoom, owner_hello()).error(), "WebSocket handshake: too many redirects");
}

TEST_P(RelayTest, ASilentSocketIsPingedEveryThirtySeconds) {
  open();
  // Declared before the socket, so it outlives it. Only the pings follow this clock: `recv` still
  // returns after its 10 ms while the clock stands still.
  clocks::Manual clock;
  auto socket = relay(clock).connect(kRoom, owner_hello());
  ASSERT_TRUE(socket) << socket.error();
  EXPECT_EQ(next(*socket)["op"], "devices");
  EXPECT_EQ(socket->recv(10ms).value(), std::nullopt);
  clock.advance(29s);
  EXPECT_EQ(socket->recv(10ms).value(), std::nullopt);
  clock.advance(1s);
  EXPECT_EQ(socket->recv(10ms).value(), std::nullopt);
  await_room([](const Json& room) { return room["online"]["mac"]["pings"] == 1; });
  EXPECT_EQ(socket->recv(10ms).value(), std::nullopt);
  EXPECT_EQ(room_view()["online"]["mac"]["pings"], 1);
}

TEST_P(RelayTest, AWatchingDeviceThatLeavesIsReportedAway) {
  auto socket = with_device("d1");
  // With a goodbye the device names its reason, which the owner gets unchanged. Without one the
  // relay reports "gone". The device joins anew on each turn, so `seen` is skipped before `away`.
  for (bool goodbye : {true, false}) {
    auto device = relay().connect(kRoom, device_hello("d1"));
    ASSERT_TRUE(device) << device.error();
    ASSERT_TRUE(device->send({{"op", "watch"}, {"on", true}}));
    if (goodbye) {
      ASSERT_TRUE(device->send({{"op", "goodbye"}, {"reason", "sleep"}}));
    } else {
      device->close();
    }
    auto away = next(socket, {"seen"});
    EXPECT_EQ(away["op"], "away");
    EXPECT_EQ(away["device_id"], "d1");
    EXPECT_EQ(away["reason"], goodbye ? "sleep" : "gone");
    EXPECT_TRUE(cloud::relay::is_id(away.value("away_id", "")));
    if (goodbye) device->close();
  }
}

TEST_P(RelayTest, ADeviceHearsWhetherTheHostIsHere) {
  auto socket = with_device("d1");
  // No `kind` and no push token are given here. The view at the end shows "phone" as the default
  // kind, and the token the device sends later.
  ASSERT_TRUE(socket.send({{"op", "add_device"}, {"device_id", "d2"}, {"token_hash", sha256_hex(kToken)}}));
  EXPECT_EQ(next(socket), Json({{"op", "added"}, {"device_id", "d2"}}));
  auto device = relay().connect(kRoom, device_hello("d2"));
  ASSERT_TRUE(device) << device.error();
  EXPECT_EQ(next(*device), Json({{"op", "host"}, {"here", true}}));
  ASSERT_TRUE(device->send({{"op", "push_token"}, {"env", "sandbox"}, {"token", "push-2"}}));
  socket.close();
  EXPECT_EQ(next(*device), Json({{"op", "host"}, {"here", false}}));
  // `push_token` gets no answer but `wake` does. Both travel in order on one socket, so once the
  // answer to `wake` is here the view can be read without polling.
  ASSERT_TRUE(device->send({{"op", "wake"}}));
  EXPECT_EQ(next(*device), Json({{"op", "host"}, {"here", false}, {"waking", true}}));
  auto room = room_view();
  EXPECT_EQ(room["wakes"], 1);
  EXPECT_EQ(room["devices"]["d2"]["push_token"], "push-2");
  EXPECT_EQ(room["devices"]["d2"]["env"], "sandbox");
  EXPECT_EQ(room["devices"]["d2"]["kind"], "phone");
}

// A relay of a few scripted frames on one plain socket: it sends `frames`
// (a string: a text frame; null: a binary one) once it heard the hello,
// then answers every text it reads with {"op": "got", "text": the text}.
class ScriptedRelay {
 public:
  // The thread starts last, when the server is open and the frames are in place, because `serve`
  // uses both.
  explicit ScriptedRelay(std::vector<Json> frames) : frames_(std::move(frames)) {
    auto opened = server_.open(false, 0);
    EXPECT_TRUE(opened) << opened.error();
    thread_ = std::thread([this] { serve(); });
  }
  // Waking the accept frees a thread that no client ever reached. With a client connected, `serve`
  // ends only when its read fails, so the client's socket must go first; the tests declare it
  // after the relay for that. The join is required, as destroying a running `std::thread` ends the
  // process.
  ~ScriptedRelay() {
    server_.wake_accept();
    thread_.join();
  }
  std::string url() const { return server_.url(); }

 private:
  void serve() {
    namespace beast = boost::beast;
    boost::system::error_code ec;
    auto socket = server_.acceptor.accept(ec);
    if (ec) return;
    beast::websocket::stream<boost::asio::ip::tcp::socket&> ws(socket);
    ws.accept(ec);
    for (bool greeted = false; !ec;) {
      // A new buffer for each message, since `read` appends to what the buffer already holds.
      beast::flat_buffer buffer;
      ws.read(buffer, ec);
      if (ec) return;
      auto text = beast::buffers_to_string(buffer.data());
      if (greeted) {
        ws.text(true);
        ws.write(boost::asio::buffer(json::wire({{"op", "got"}, {"text", text}})), ec);
        continue;
      }
      greeted = true;
      for (const auto& frame : frames_) {
        auto bytes = frame.is_string() ? frame.get<std::string>() : std::string("\x01\x02");
        ws.binary(!frame.is_string());
        ws.write(boost::asio::buffer(bytes), ec);
      }
      // The last scripted frame may have been binary, and the stream keeps that mode. Without the
      // switch the echo of the hello would go out as binary and the client would give nothing for
      // it.
      ws.text(true);
      ws.write(boost::asio::buffer(json::wire({{"op", "got"}, {"text", text}})), ec);
    }
  }

  services::Server server_;
  std::vector<Json> frames_;
  std::thread thread_;
};

TEST(RelaySocket, FramesAreReadAndWrittenAsTheRelaySpeaks) {
  ScriptedRelay scripted(
      {"not json", nullptr, R"({"op":"early"})", R"({"op":"ready","who":"mac"})", "not json", nullptr});
  auto socket = Relay(scripted.url()).connect(kRoom, owner_hello());
  ASSERT_TRUE(socket) << socket.error();
  // Before ready only the JSON frame is kept; after it, text that isn't
  // JSON and binary frames give nothing, and the next call reads on.
  EXPECT_EQ(socket->recv(10s).value(), Json({{"op", "early"}}));
  EXPECT_EQ(socket->recv(10s).value(), std::nullopt);
  EXPECT_EQ(socket->recv(10s).value(), std::nullopt);
  // Passes over empty results, such as the one for the last binary frame, and gives the text the
  // relay heard. The expected strings can be exact because nlohmann's objects keep their keys
  // sorted: `envelope`, `op`, `push`. Without a push argument the key is left out altogether.
  auto heard = [&] {
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;)
      if (auto got = socket->recv(1s); got && *got) return (**got).value("text", "");
    return std::string("nothing");
  };
  EXPECT_EQ(heard(), R"({"op":"hello","secret":"owner-secret","who":"mac"})");
  auto env = envelope("mac", "d1", "e1");
  ASSERT_TRUE(socket->send_envelope(env));
  EXPECT_EQ(heard(), R"({"envelope":)" + json::wire(env) + R"(,"op":"send"})");
  ASSERT_TRUE(socket->send_envelope(env, Json({{"notice", 1}})));
  EXPECT_EQ(heard(), R"({"envelope":)" + json::wire(env) + R"(,"op":"send","push":{"notice":1}})");
  ASSERT_TRUE(socket->send({{"op", "watch"}, {"on", false}}));
  EXPECT_EQ(heard(), R"({"on":false,"op":"watch"})");
}

// The relay sends valid frames and keeps the connection open, so neither a close nor a bad frame
// ends the wait. It is the client's own time limit that makes `connect` fail.
TEST(RelaySocket, ARelayThatNeverSaysReadyIsGivenUpOn) {
  ScriptedRelay scripted({R"({"op":"devices","devices":[]})"});
  auto socket = Relay(scripted.url()).connect(kRoom, owner_hello());
  ASSERT_FALSE(socket);
  EXPECT_EQ(socket.error(), "the relay didn't answer");
}

}  // namespace

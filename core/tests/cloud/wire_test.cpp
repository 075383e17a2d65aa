/*
 * Tests the messages that go over the relay: their JSON text, the rules for reading them, their
 * sealing and the bytes that get signed. A Message has a type, a seq and a time of its own, with
 * every other key in its body, and many tests check that border in both directions. Two readers
 * are tried, a general one and a stricter one that also limits which types and keys a phone may
 * send. The signing tests read a message from text and compare the built bytes piece by piece.
 * Clocks are handed in where a time matters, so the results are fixed.
 */
#include "cloud/wire/wire.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using cloud::wire::Message;
using cloud::wire::WireError;

// The order has to be the same for every writer, because this text is what gets sealed and
// compared byte for byte. Nested objects are sorted too, while arrays keep their order.
TEST(CloudWireMessage, WritesCompactWithKeysInByteOrderAtEveryLevel) {
  Message m{"event", 7, -3, nlohmann::json::parse(R"({"z": {"b": 1, "a": [{"y": 2, "x": 3}]}, "A": "é", "é": 0})")};
  // Upper case before lower case, and a two-byte UTF-8 key after every ASCII one.
  EXPECT_EQ(m.to_json(), R"({"A":"é","sent_at":-3,"seq":7,"type":"event","z":{"a":[{"x":3,"y":2}],"b":1},"é":0})");
  // The parentheses around Message keep the macro from splitting at the commas inside the braces.
  // With no body given, the three own fields are all that is written.
  EXPECT_EQ((Message{"here", 1, 5}).to_json(), R"({"sent_at":5,"seq":1,"type":"here"})");
}

// Three of the four body keys clash with own fields. The text gets type "answer", seq 9 and
// sent_at 100, and from the body just "key", so a body can't pass itself off as another message.
TEST(CloudWireMessage, OwnFieldsWinOverBodyKeysOfTheirNames) {
  Message m{"answer", 9, 100, {{"type", "call"}, {"seq", 1}, {"sent_at", "x"}, {"key", 2}}};
  EXPECT_EQ(m.to_json(), R"({"key":2,"sent_at":100,"seq":9,"type":"answer"})");
  EXPECT_EQ(m.body.size(), 4u) << "writing leaves the body as it was";
}

// A body has to be an object. An object is taken as it is, null becomes an empty one, and anything
// else goes under "value", so 5 becomes {"value":5}.
TEST(CloudWireMessage, MakeShapesTheBodyFromTheValue) {
  clocks::Manual clock;
  // Taken from the same clock that `make` gets, so the expected time doesn't depend on when the
  // test runs.
  const int64_t at = std::chrono::duration_cast<std::chrono::seconds>(clock.wall().time_since_epoch()).count();
  struct Case {
    nlohmann::json value;
    nlohmann::json body;
  } cases[] = {
      {nlohmann::json::object({{"a", 1}}), {{"a", 1}}},
      {nullptr, nlohmann::json::object()},
      {5, {{"value", 5}}},
      {"x", {{"value", "x"}}},
      {true, {{"value", true}}},
      {nlohmann::json::array({1, 2}), {{"value", {1, 2}}}},
  };
  for (const auto& c : cases) {
    auto m = Message::make("result", 3, c.value, clock);
    EXPECT_EQ(m.type, "result");
    EXPECT_EQ(m.seq, 3u);
    EXPECT_EQ(m.sent_at, at);
    EXPECT_EQ(m.body, c.body) << c.value.dump();
  }
}

TEST(CloudWireMessage, ReadsBackWhatItWrites) {
  // The outermost values of both number types, with a negative fraction nested in the body, would
  // show any detour through a narrower type.
  Message m{"call", UINT64_MAX, INT64_MIN, {{"call_id", "c1"}, {"params", {{"n", -1.5}}}}};
  auto back = Message::from_json(m.to_json());
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(back->type, "call");
  EXPECT_EQ(back->seq, UINT64_MAX);
  EXPECT_EQ(back->sent_at, INT64_MIN);
  EXPECT_EQ(back->body, m.body);
  // The own fields are taken out of the body on reading. Were they left in, the comparison with
  // m.body above would fail as well.
  EXPECT_FALSE(back->body.contains("type"));
}

// Numbers are judged by how they are written: 7.0 and 7e0 equal 7 but aren't integers in the text.
// 18446744073709551616 is one more than a seq can hold, and 9223372036854775808 one more than a
// sent_at can.
TEST(CloudWireMessage, RefusesWhatIsNotAMessage) {
  const char* cases[] = {
      R"({"type":"here","seq":7.0,"sent_at":1})",
      R"({"type":"here","seq":-1,"sent_at":1})",
      R"({"type":"here","seq":"7","sent_at":1})",
      R"({"type":"here","seq":7e0,"sent_at":1})",
      R"({"type":"here","seq":18446744073709551616,"sent_at":1})",
      R"({"type":"here","seq":1,"sent_at":1.5})",
      R"({"type":"here","seq":1,"sent_at":9223372036854775808})",
      R"({"type":"here","seq":1,"sent_at":null})",
      R"({"type":"here","seq":1})",
      R"({"type":"here","sent_at":1})",
      R"({"seq":1,"sent_at":1})",
      R"({"type":5,"seq":1,"sent_at":1})",
      R"({"type":"here","seq":1,"sent_at":1,"seq":2})",
      R"([{"type":"here","seq":1,"sent_at":1}])",
      R"({"type":"here","seq":1,"sent_at":1} {})",
      R"({"type":"here","seq":1,"sent_at":1)",
      "",
      "\"here\"",
  };
  for (const char* text : cases) {
    auto got = Message::from_json(text);
    ASSERT_FALSE(got) << text;
    EXPECT_EQ(got.error().kind, WireError::Kind::NotMessage) << text;
    // Each refusal has the same text, so the sender's input never shows up in the message.
    EXPECT_EQ(got.error().text(), "not a message");
  }
}

TEST(CloudWireMessage, TakesTheEdgesOfItsNumbers) {
  // The lower edges: seq 0, the smallest signed 64-bit number and an empty type are all taken. A
  // null value still counts as a key of the body.
  auto got = Message::from_json(R"({"type":"","seq":0,"sent_at":-9223372036854775808,"x":null})");
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(got->seq, 0u);
  EXPECT_EQ(got->sent_at, INT64_MIN);
  EXPECT_EQ(got->body, nlohmann::json({{"x", nullptr}}));
  // The upper edge of seq, with spaces around the object, which are allowed where a second value
  // would not be.
  got = Message::from_json(R"( {"type":"t","seq":18446744073709551615,"sent_at":-1} )");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->seq, UINT64_MAX);
  EXPECT_EQ(got->sent_at, -1);
}

// The shape is checked first, then the type, then the keys. Keys a phone may not send are refused,
// but missing ones are not: an answer with no keys of its own is accepted here.
TEST(CloudWireMessage, ReadsPhoneMessagesStrictly) {
  struct Case {
    std::string body;  // the keys beside type, seq and sent_at
    std::string type;
    std::string error;  // empty: accepted
  } cases[] = {
      {"", "here", ""},
      {R"(,"x":1)", "here", "the phone can't send x"},
      {"", "call", "no message type call"},
      {R"(,"call_id":"c")", "result", "no message type result"},
      {R"(,"question_id":"q","key":1,"mark":true)", "answer", "the phone can't send mark"},
      // The first stranger in byte order is named, whatever the text's order.
      {R"(,"zz":1,"key":1,"aa":2)", "answer", "the phone can't send aa"},
      {R"(,"question_id":"q","key":1,"device_id":"d","signed_at":1,"signature":"s","ticked":[1],"text":"t")", "answer",
       ""},
      {"", "answer", ""},
      {R"(,"request_id":"r","kind":"claude","device_id":"d")", "sign_in", ""},
      {R"(,"request_id":"r","project":"p","kind":"codex","request":"go","device_id":"d","signed_at":1,"signature":"s")",
       "task_start", ""},
      {R"(,"request_id":"r","project":"p","task_id":null,"device_id":"d","signed_at":1,"signature":"s")", "bring_back",
       ""},
      {R"(,"request_id":"r","project":"p","kind":"codex")", "bring_back", "the phone can't send kind"},
      {R"(,"otc":"1","device_name":"n","hpke_key":"k","signing_key":"s","push_token":"t","device_kind":"phone")",
       "pair_request", ""},
      {R"(,"otc":"1","device_id":"d")", "pair_request", "the phone can't send device_id"},
      {R"(,"task_id":"t","path":"a.c","device_id":"d")", "diff_request", ""},
      {R"(,"request_id":"r","job":"j","text":"code","device_id":"d")", "sign_in_input", ""},
      {R"(,"request_id":"r","job":"j","device_id":"d")", "sign_in_cancel", ""},
      {R"(,"request_id":"r","job":"j","text":"x")", "sign_in_cancel", "the phone can't send text"},
  };
  for (const auto& c : cases) {
    // The body is pasted in after sent_at, so it starts with a comma or is empty. With type "here"
    // and body ,"x":1 the text is {"type":"here","seq":4,"sent_at":10,"x":1}.
    std::string text = R"({"type":")" + c.type + R"(","seq":4,"sent_at":10)" + c.body + "}";
    auto got = Message::from_phone_json(text);
    if (c.error.empty()) {
      // The message after << is evaluated only when the check fails, so error() isn't called on a
      // good result.
      EXPECT_TRUE(got) << text << ": " << got.error().text();
    } else {
      ASSERT_FALSE(got) << text;
      EXPECT_EQ(got.error().text(), c.error) << text;
    }
  }
  // sent_at is missing. A text that is no message at all gets the general kind, not one of the
  // refusals meant for phones.
  auto bad = Message::from_phone_json(R"({"type":"here","seq":4})");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, WireError::Kind::NotMessage);
  bad = Message::from_phone_json(R"({"type":"answer","seq":4,"sent_at":1,"key":1,"key":2})");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, WireError::Kind::NotMessage) << "a key twice";
}

// An empty set and no set mean different things: "here" is a type the phone may send without keys,
// while "call" is not a type for phones. The name is matched with its case.
TEST(CloudWireMessage, PhoneFieldsNameEachKindsKeys) {
  auto answer = cloud::wire::phone_fields("answer");
  ASSERT_TRUE(answer);
  // These are question_id, key, ticked, text, device_id, signed_at and signature, the keys of the
  // fullest answer accepted in the test above.
  EXPECT_EQ(answer->size(), 7u);
  auto here = cloud::wire::phone_fields("here");
  ASSERT_TRUE(here);
  EXPECT_TRUE(here->empty());
  EXPECT_FALSE(cloud::wire::phone_fields("call"));
  EXPECT_FALSE(cloud::wire::phone_fields("Here"));
}

// A number, a null and a missing key all give nothing, so a caller can't tell them apart through
// `str`.
TEST(CloudWireMessage, StrGivesOnlyStringsOfTheBody) {
  Message m{"t", 1, 1, {{"a", "x"}, {"n", 5}, {"z", nullptr}}};
  EXPECT_EQ(m.str("a"), "x");
  EXPECT_FALSE(m.str("n"));
  EXPECT_FALSE(m.str("z"));
  EXPECT_FALSE(m.str("missing"));
  EXPECT_FALSE(m.str("type")) << "the type is no body key";
}

TEST(CloudWireSeal, SealsTheMessagesTextForTheRecipient) {
  auto room = cloud::seal::KeyPair::generate().value();
  auto mac = cloud::seal::KeyPair::generate().value();
  Message m{"call", 8, 1700000000, {{"call_id", "c1"}, {"method", "inbox.list"}}};
  // After the message come room, from, to and the lifetime in seconds, then the recipient's public
  // key and the sender's pair. The first four have to come back in the envelope as they were
  // given.
  auto envelope = cloud::wire::seal_message(m, "r1", "d1", "mac", 30, room.public_key(), &mac);
  ASSERT_TRUE(envelope) << envelope.error().text();
  EXPECT_EQ(envelope->room, "r1");
  EXPECT_EQ(envelope->from, "d1");
  EXPECT_EQ(envelope->to, "mac");
  EXPECT_EQ(envelope->ttl_s, 30u);
  // Opening takes the recipient's pair and the sender's public key. The plaintext has to be
  // exactly to_json(), because the receiver reads it as a message again.
  auto plain = cloud::seal::open(*envelope, room, mac.public_key());
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, m.to_json());
  EXPECT_FALSE(cloud::seal::open(*envelope, room)) << "sealed by the Mac, not anonymously";

  // The sender left out makes an anonymous envelope, which opens without any sender's key.
  auto anonymous = cloud::wire::seal_message(m, "r1", "d1", "mac", 30, room.public_key());
  ASSERT_TRUE(anonymous);
  EXPECT_TRUE(cloud::seal::open(*anonymous, room));

  // The recipient's key is refused, and that comes back as an error of kind Seal with the text of
  // the sealing layer, not as an envelope.
  auto refused = cloud::wire::seal_message(m, "r1", "d1", "mac", 30, cloud::seal::PublicKey{});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, WireError::Kind::Seal);
  EXPECT_EQ(refused.error().text(), "not an X25519 key");
}

// The signed bytes as shown with "|" between the pieces.
std::string nul(std::string shown) {
  // NUL separates the pieces in the real bytes and can't be shown well in a literal. Swapping
  // works as long as no piece has a "|" of its own, and std::string keeps its length with NULs
  // inside.
  for (char& c : shown)
    if (c == '|') c = '\0';
  return shown;
}

// Wraps the body in a message with seq 12 and sent_at 1 and builds the bytes for room "r1". The 12
// shows up in the expected bytes, the sent_at doesn't.
std::optional<std::string> signed_bytes(std::string_view type, const std::string& body) {
  auto m = Message::from_json(R"({"type":")" + std::string(type) + R"(","seq":12,"sent_at":1)" + body + "}");
  EXPECT_TRUE(m) << body;
  // ASSERT can't be used in a function that returns a value, hence the check and the return by
  // hand. The nullopt can't hide a bad case, since the EXPECT has already failed the test.
  if (!m) return std::nullopt;
  if (type == "task_start") return cloud::wire::task_signature_bytes("r1", *m);
  if (type == "bring_back") return cloud::wire::back_signature_bytes("r1", *m);
  return cloud::wire::answer_signature_bytes("r1", *m);
}

// The pieces are a form tag, room, device, then what is signed, then seq and signed_at. Base64
// keeps free text from bringing in a separator: the request "go" becomes Z28=. A required piece
// that is missing or has the wrong type gives no bytes at all.
TEST(CloudWireSigned, BytesFromTheMessage) {
  const std::string task = R"(,"device_id":"d1","request_id":"q7","project":"demo","kind":"claude","request":"go")";
  // task_id isn't required. Missing, null or a number, it is written as "-", so all three sign the
  // same bytes.
  const std::string back = R"(,"device_id":"d1","request_id":"b2","project":"demo")";
  // An answer with neither ticks nor text uses form v1. Either one brings v2, with both pieces
  // before the seq and "-" for the one not given. An empty list gives an empty piece and an empty
  // text gives "=", so "nothing ticked" and "no ticks sent" sign differently. With text "hé!" the
  // two pieces are - and =aMOpIQ==.
  const std::string answer = R"(,"device_id":"d1","question_id":"q1","key":2,"signature":"c2ln")";
  struct Case {
    std::string type;
    std::string body;
    // Empty where no bytes may be built, which is compared just like the bytes themselves.
    std::optional<std::string> bytes;
  } cases[] = {
      // The message's own seq; the signature takes no part.
      {"task_start", task + R"(,"signed_at":-5,"signature":"c2ln")", nul("v1-task|r1|d1|q7|demo|claude|Z28=|12|-5")},
      {"task_start", task + R"(,"signed_at":"5")", std::nullopt},
      {"task_start", task + R"(,"signed_at":5.0)", std::nullopt},
      {"task_start", task + R"(,"signed_at":9223372036854775808)", std::nullopt},
      {"task_start", task, std::nullopt},
      {"task_start",
       R"(,"device_id":"d1","request_id":"q7","project":"demo","kind":"claude","request":7,"signed_at":5)",
       std::nullopt},
      {"task_start", R"(,"device_id":"d1","request_id":"q7","kind":"claude","request":"go","signed_at":5)",
       std::nullopt},
      {"bring_back", back + R"(,"task_id":"t-4","signed_at":5)", nul("v1-back|r1|d1|b2|demo|t-4|12|5")},
      {"bring_back", back + R"(,"signed_at":5)", nul("v1-back|r1|d1|b2|demo|-|12|5")},
      {"bring_back", back + R"(,"task_id":null,"signed_at":5)", nul("v1-back|r1|d1|b2|demo|-|12|5")},
      {"bring_back", back + R"(,"task_id":4,"signed_at":5)", nul("v1-back|r1|d1|b2|demo|-|12|5")},
      {"bring_back", back + R"(,"signed_at":1.5)", std::nullopt},
      {"bring_back", R"(,"device_id":"d1","project":"demo","signed_at":5)", std::nullopt},
      {"answer", answer + R"(,"signed_at":100)", nul("v1|r1|d1|q1|2|12|100")},
      {"answer", answer + R"(,"signed_at":100,"ticked":[2,"x",3])", nul("v2|r1|d1|q1|2|2,3|-|12|100")},
      // Only integers of the signed range are ticked choices.
      {"answer", answer + R"(,"signed_at":100,"ticked":[-1,1.5,9223372036854775808,true,null,[4],9223372036854775807])",
       nul("v2|r1|d1|q1|2|-1,9223372036854775807|-|12|100")},
      {"answer", answer + R"(,"signed_at":100,"ticked":[])", nul("v2|r1|d1|q1|2||-|12|100")},
      {"answer", answer + R"(,"signed_at":100,"text":"hé!")", nul("v2|r1|d1|q1|2|-|=aMOpIQ==|12|100")},
      {"answer", answer + R"(,"signed_at":100,"ticked":[1],"text":"")", nul("v2|r1|d1|q1|2|1|=|12|100")},
      // Neither an array nor a string: the first form.
      {"answer", answer + R"(,"signed_at":100,"ticked":"1,2","text":5)", nul("v1|r1|d1|q1|2|12|100")},
      {"answer", answer + R"(,"signed_at":"100")", std::nullopt},
      {"answer", R"(,"device_id":"d1","question_id":"q1","signed_at":100)", std::nullopt},
      {"answer", R"(,"device_id":"d1","question_id":"q1","key":"2","signed_at":100)", std::nullopt},
      {"answer", R"(,"device_id":"d1","question_id":"q1","key":2.0,"signed_at":100)", std::nullopt},
      {"answer", R"(,"device_id":1,"question_id":"q1","key":2,"signed_at":100)", std::nullopt},
      {"answer", R"(,"device_id":"d1","key":2,"signed_at":100)", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(signed_bytes(c.type, c.body), c.bytes) << c.type << c.body;
}

// A clock standing at one moment of wall time. Its steady time is the zero value and its sleep
// returns at once, so a test using it neither waits nor moves on.
class WallAt : public clocks::Clock {
 public:
  explicit WallAt(clocks::Wall at) : at_(at) {}
  clocks::Steady now() override { return {}; }
  clocks::Wall wall() override { return at_; }
  void sleep(clocks::Duration) override {}

 private:
  clocks::Wall at_;
};

// Parts of a second are cut off: 1,700,000,000,999 ms gives 1,700,000,000. Times before the epoch
// give 0, so -1500 ms becomes 0 and not -1 or -2.
TEST(CloudWireNow, WholeSecondsNeverBelowZero) {
  using namespace std::chrono;
  struct Case {
    // Kept in the clock's own duration, so that the cases can be given in milliseconds or hours
    // and still make a Wall directly.
    clocks::Wall::duration since_epoch;
    int64_t seconds;
  } cases[] = {
      {duration_cast<clocks::Wall::duration>(milliseconds(1'700'000'000'999)), 1'700'000'000},
      {clocks::Wall::duration::zero(), 0},
      {duration_cast<clocks::Wall::duration>(milliseconds(-1500)), 0},
      {duration_cast<clocks::Wall::duration>(hours(-24)), 0},
  };
  for (const auto& c : cases) {
    WallAt clock{clocks::Wall(c.since_epoch)};
    EXPECT_EQ(cloud::wire::now(clock), c.seconds);
  }
  // Called without a clock, `now` has to give the real time. The bound is just a number that real
  // time has passed, so the test also relies on the machine's clock being set.
  EXPECT_GT(cloud::wire::now(), 1'700'000'000);
}

}  // namespace

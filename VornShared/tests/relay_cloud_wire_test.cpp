/*
 * Tests pairing with a cloud host and the requests a phone sends, both against fixed corpus data
 * and against messages sealed on the spot. In pairing, the host seals a PairOK to the phone's key
 * and sends it in an offer beside its own public key; open() checks the plain fields, unseals the
 * envelope and returns what the phone needs to reach the host. For signed requests, the bytes are
 * rebuilt from the decoded fields and have to match the corpus exactly before the signature is
 * verified.
 */
#include "common/base64.h"
#include "common/p256.h"
#include "relay_corpus.h"
#include "vornshared/relay/relay_message.h"
#include "vornshared/relay/sealing.h"

#include <gtest/gtest.h>

#include <functional>

using namespace VornShared;

namespace {

// The offer's host and its envelope both carry this room, and opening requires the two to agree.
constexpr const char* room = "0123456789abcdef0123456789abcdef";

// The text has to decode to no more bytes than a Key holds; a shorter one would leave zeros at the
// end.
hpke::Key keyOf(const nlohmann::json& base64Text) {
  auto bytes = base64::decode(base64Text.get<std::string>()).value();
  hpke::Key key{};
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return key;
}

// Members are initialised in the order they are declared, so each private key has to stand above
// the public key computed from it. The other key needs no public half, as it only serves as a
// wrong sender.
struct Keys {
  hpke::Key hostPrivate = hpke::derive_private("test host");
  hpke::Key hostPublic = *hpke::public_of(hostPrivate);
  hpke::Key phonePrivate = hpke::derive_private("test phone");
  hpke::Key phonePublic = *hpke::public_of(phonePrivate);
  hpke::Key otherPrivate = hpke::derive_private("test other");
};

// Repeats pieces of several bytes, which the std::string constructor taking a count and a char
// can't do.
std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

}  // namespace

TEST(HostOffer, TheServicesOfferOpensIntoAPairing) {
  auto corpus = relayCorpus("phone.json")["host_offer"];
  auto offer = decode<HostOffer>(corpus["offer"]);
  ASSERT_TRUE(offer) << offer.error().description();
  auto pairing = offer->open(keyOf(corpus["phone_private"]));
  ASSERT_TRUE(pairing);
  // The final 3 is the sequence number of the sealed message, kept by the pairing.
  EXPECT_EQ(*pairing, (HostPairing{"Vorn Cloud", room, keyOf(corpus["offer"]["host"]["key"]),
                                   "https://relay.vorn.example/r", "d2", std::string(64, 't'), 3}));
}

// Two kinds of refusal are told apart. Faults visible in the plain fields (kind, room, sender,
// key, relay) give badOffer, and faults that show only on unsealing, or in what was sealed, give
// cantOpen.
TEST(HostOffer, RefusesAsItChecks) {
  Keys k;
  // The sender's private key is what ties the envelope to the host. A null sender seals in base
  // mode, which carries no such proof. The sequence number 7 comes back at the end of the expected
  // pairing.
  auto sealedOk = [&](std::string_view to, const RelayMessage::Body& body, const hpke::Key* sender) {
    return Sealing::seal({7, 100, body}, room, "mac", to, 600, "e1", k.phonePublic, sender).value();
  };
  // Builds a new offer on each call, so one case's change can't reach the next.
  auto good = [&] {
    return HostOffer{
        {"cloud", "Vorn Cloud", room, base64::encode(std::span<const uint8_t>(k.hostPublic)), "localhost:8080"},
        sealedOk("d2", PairOK{"d2", "tok", "Vorn Cloud"}, &k.hostPrivate)};
  };
  // Shortened before encoding, so the base64 is well formed and only the key's length is wrong.
  auto good31 = std::string(k.hostPublic.begin(), k.hostPublic.end() - 1);
  // No wanted failure means the offer has to open. The unchanged first case shows that the later
  // refusals come from the change alone. The case with a changed byte writes whichever of A and B
  // isn't already there, so the ciphertext is sure to differ.
  struct Case {
    const char* what;
    std::function<void(HostOffer&)> change;
    std::optional<HostOffer::Failure> want;
  } cases[] = {
      {"as made", [](HostOffer&) {}, std::nullopt},
      {"kind mac", [](HostOffer& o) { o.host.kind = "mac"; }, HostOffer::Failure::badOffer},
      {"kind capitalised", [](HostOffer& o) { o.host.kind = "Cloud"; }, HostOffer::Failure::badOffer},
      {"envelope of another room", [](HostOffer& o) { o.envelope.room = "fedcba9876543210fedcba9876543210"; },
       HostOffer::Failure::badOffer},
      {"envelope from another sender", [](HostOffer& o) { o.envelope.from = "d1"; }, HostOffer::Failure::badOffer},
      {"key of 31 bytes", [&](HostOffer& o) { o.host.key = base64::encode(good31); }, HostOffer::Failure::badOffer},
      {"key of 33 bytes",
       [&](HostOffer& o) { o.host.key = base64::encode(std::string(k.hostPublic.begin(), k.hostPublic.end()) + "x"); },
       HostOffer::Failure::badOffer},
      {"key with a line break", [](HostOffer& o) { o.host.key.insert(20, "\n"); }, HostOffer::Failure::badOffer},
      {"relay with user information", [](HostOffer& o) { o.host.relay = "me@relay.example"; },
       HostOffer::Failure::badOffer},
      {"sealed in base mode",
       [&](HostOffer& o) {
         // The phone's key fits this envelope, but nothing in it proves who sealed it, so it is
         // refused.
         o.envelope = sealedOk("d2", PairOK{"d2", "tok", {}}, nullptr);
       },
       HostOffer::Failure::cantOpen},
      {"sealed by another key",
       [&](HostOffer& o) {
         // The offer still shows the host's public key, which doesn't match the key used to seal.
         o.envelope = sealedOk("d2", PairOK{"d2", "tok", {}}, &k.otherPrivate);
       },
       HostOffer::Failure::cantOpen},
      {"a changed byte", [](HostOffer& o) { o.envelope.body.ct[5] = o.envelope.body.ct[5] == 'A' ? 'B' : 'A'; },
       HostOffer::Failure::cantOpen},
      {"pair_ok for another device",
       [&](HostOffer& o) {
         // The envelope is addressed to d2 and unseals properly, but the PairOK inside names d3.
         o.envelope = sealedOk("d2", PairOK{"d3", "tok", {}}, &k.hostPrivate);
       },
       HostOffer::Failure::cantOpen},
      {"another kind sealed", [&](HostOffer& o) { o.envelope = sealedOk("d2", Here{}, &k.hostPrivate); },
       HostOffer::Failure::cantOpen},
  };
  for (const auto& c : cases) {
    HostOffer offer = good();
    c.change(offer);
    auto opened = offer.open(k.phonePrivate);
    if (!c.want) {
      ASSERT_TRUE(opened) << c.what;
      // A localhost relay gets http in front, while the other hosts in these tests get https.
      EXPECT_EQ(*opened, (HostPairing{"Vorn Cloud", room, k.hostPublic, "http://localhost:8080", "d2", "tok", 7}));
    } else {
      ASSERT_FALSE(opened) << c.what;
      EXPECT_EQ(opened.error(), *c.want) << c.what;
    }
  }
}

// Two sequence numbers are in play: 41 on the carrying message and 3 on the sealed one. The
// pairing has to keep the 3.
TEST(HostOffer, TravelsInAMessageAndKeepsTheSealedSeq) {
  Keys k;
  auto ok = Sealing::seal({3, 100, PairOK{"d2", "tok", std::nullopt}}, room, "mac", "d2", 600, "e1", k.phonePublic,
                          &k.hostPrivate);
  ASSERT_TRUE(ok);
  RelayMessage carried{
      41, 200,
      HostOffer{{"cloud", "Vorn Cloud", room, base64::encode(std::span<const uint8_t>(k.hostPublic)), "relay.example"},
                *ok}};
  auto back = RelayMessage::from(carried.json());
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, carried);
  auto pairing = std::get<HostOffer>(back->body).open(k.phonePrivate);
  ASSERT_TRUE(pairing);
  EXPECT_EQ(pairing->hostSeq, 3u);
  EXPECT_EQ(pairing->relay, "https://relay.example");
}

TEST(PhoneRequests, SignedBytesAreTheServicesAndVerify) {
  auto corpus = relayCorpus("signatures.json");
  std::string signingKey = base64::decode(corpus["signing_key"].get<std::string>()).value();
  // Counts the cases that weren't skipped, so a corpus whose names no longer match the filter
  // fails at the end instead of passing without a single check.
  int checked = 0;
  for (const auto& c : corpus["cases"]) {
    if (!c["name"].get<std::string>().starts_with("task_start") &&
        !c["name"].get<std::string>().starts_with("bring_back"))
      continue;
    auto message = RelayMessage::from(c["message"].get<std::string>());
    ASSERT_TRUE(message) << c["name"];
    std::string bytes;
    std::optional<std::string> signature;
    // The room is signed but isn't part of the message, so it comes from the corpus case. The
    // sequence number is taken from the message around the request, not from its body.
    std::string roomOf = c["room"];
    if (const auto* task = std::get_if<TaskStart>(&message->body)) {
      bytes = TaskStart::bytes(roomOf, task->deviceId, task->requestId, task->project, task->kind, task->request,
                               message->seq, task->signedAt);
      signature = task->signature;
    } else if (const auto* back = std::get_if<BringBackRequest>(&message->body)) {
      bytes = BringBackRequest::bytes(roomOf, back->deviceId, back->requestId, back->project, back->taskId,
                                      message->seq, back->signedAt);
      signature = back->signature;
    }
    ++checked;
    // Compared before verifying, because a difference in text shows which piece is wrong and a
    // failed signature doesn't. A message of neither type would leave bytes empty and fail here.
    EXPECT_EQ(bytes, c["signed"].get<std::string>()) << c["name"];
    ASSERT_TRUE(signature);
    EXPECT_TRUE(p256::verify(signingKey, bytes, base64::decode(*signature).value())) << c["name"];
  }
  EXPECT_EQ(checked, 3);
}

TEST(PhoneRequests, SignedBytesPieceByPiece) {
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes that separate the pieces; a plain C string would end at the
  // first. The literal is split before 7 and 120 because "\07" would be read as one octal escape.
  // The request text goes in as base64, so "abc" becomes "YWJj".
  EXPECT_EQ(TaskStart::bytes("r", "d", "q", "p", "claude", "abc", 7, 120),
            "v1-task\0r\0d\0q\0p\0claude\0YWJj\0"
            "7\0"
            "120"s);
  EXPECT_TRUE(TaskStart::bytes("r", "d", "q", "p", "claude", "abc", 7, -5).ends_with("\0-5"s));
  // No task is signed as "-" and an empty task id as nothing between two separators, so the two
  // can't share a signature.
  auto none = BringBackRequest::bytes("r", "d", "q", "p", std::nullopt, 7, 120);
  auto empty = BringBackRequest::bytes("r", "d", "q", "p", std::string(), 7, 120);
  EXPECT_EQ(none,
            "v1-back\0r\0d\0q\0p\0-\0"
            "7\0"
            "120"s);
  EXPECT_EQ(empty,
            "v1-back\0r\0d\0q\0p\0\0"
            "7\0"
            "120"s);
}

TEST(PhoneRequests, BringBackWritesANullTaskAndTheRestAreStrict) {
  auto read = RelayMessage::from(
      R"({"type":"bring_back","seq":2,"sent_at":3,"request_id":"b","project":"p","device_id":"d","signed_at":4})");
  ASSERT_TRUE(read);
  EXPECT_EQ(std::get<BringBackRequest>(read->body).taskId, std::nullopt);
  // The absent task id is written as an explicit null, while the absent signature is left out
  // altogether.
  EXPECT_EQ(
      read->json(),
      R"({"device_id":"d","project":"p","request_id":"b","sent_at":3,"seq":2,"signed_at":4,"task_id":null,"type":"bring_back"})");
  auto again = RelayMessage::from(read->json());
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *read);

  RelayMessage kinds[] = {
      {1, 2, TaskStart{"q", "p", "claude", "go", "d", 5, "c2ln"}},
      {1, 2, SignInRequest{"q", "codex", "d"}},
      {1, 2, SignInInput{"q", "j", "1234", "d"}},
      {1, 2, SignInCancel{"q", "j", "d"}},
  };
  for (const auto& message : kinds) {
    EXPECT_TRUE(fromPhone(message.body));
    auto back = RelayMessage::from(message.json());
    ASSERT_TRUE(back) << message.json();
    EXPECT_EQ(*back, message);
  }
  // The task_id that bring_back accepts is refused in a task_start. The error carries the member's
  // wire name.
  auto taskWithTaskId = RelayMessage::from(
      R"({"type":"task_start","seq":1,"sent_at":1,"request_id":"q","project":"p","kind":"k","request":"r","device_id":"d","signed_at":1,"task_id":"t"})");
  ASSERT_FALSE(taskWithTaskId);
  EXPECT_EQ(std::get<RelayProtocolError>(taskWithTaskId.error().value),
            (RelayProtocolError{RelayProtocolError::Case::notAllowedFromPhone, "task_id"}));
}

// Follows the same order as phone answers, but with a limit of 2000: 2000 letters and a line feed
// give control, not tooLong. Two literals below are split before the "b", which would otherwise be
// taken as another hex digit of the escape.
TEST(PhoneRequests, TaskRequestProblems) {
  // Two code points in eight bytes, counted as one. So 2000 of them fit although they take 16000
  // bytes.
  const std::string emoji = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";  // thumbs up, skin tone: one character
  struct Case {
    std::string text;
    std::optional<PhoneText::Problem> want;
  } cases[] = {
      {std::string(2000, 'a'), std::nullopt},
      {std::string(2001, 'a'), PhoneText::Problem::tooLong},
      {std::string(2000, 'a') + "\n", PhoneText::Problem::control},
      {repeated(emoji, 2000), std::nullopt},
      {repeated(emoji, 2001), PhoneText::Problem::tooLong},
      {"   ", PhoneText::Problem::empty},
      {"\t", PhoneText::Problem::control},
      {PhoneText::tidy("\t"), PhoneText::Problem::empty},
      {"a\xC2\x85"
       "b",
       PhoneText::Problem::control},
      {"a\xE2\x80\xA8"
       "b",
       PhoneText::Problem::control},
      {"add a dark mode", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(TaskStart::problem(c.text), c.want) << c.text.substr(0, 20);
}

// Looser than the rule for answers: a single space fits, and so does U+0085, written here as C2
// 85. Empty text, escape and delete are refused, and the limit is 512 characters as seen by a
// reader, not bytes.
TEST(PhoneRequests, SignInInputFits) {
  struct Case {
    std::string text;
    bool fits;
  } cases[] = {
      {"", false},
      {" ", true},
      {std::string(512, 'x'), true},
      {std::string(513, 'x'), false},
      {"code\x1B", false},
      {"code\x7F", false},
      {"code\xC2\x85", true},
      {repeated("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 512), true},
  };
  for (const auto& c : cases) EXPECT_EQ(SignInInput::fits(c.text), c.fits) << c.text.substr(0, 20);
}

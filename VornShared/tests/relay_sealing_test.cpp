/*
 * Checks that a sealed relay message opens only for its receiver, in the mode it was sealed in and
 * with its header unchanged. Sealing::seal turns a message into an Envelope, in authenticated mode
 * when given a sender's private key and in base mode without one. Sealing::open reverses this and
 * parses the plaintext, while sealBytes and openBytes work on raw bytes. Sealing::aad gives the
 * header bytes that are bound to the ciphertext. The last test compares all this with recorded
 * envelopes.
 */
#include "common/base64.h"
#include "relay_corpus.h"
#include "vornshared/relay/relay_random.h"
#include "vornshared/relay/sealing.h"

#include <gtest/gtest.h>

#include <vector>

using namespace VornShared;

namespace {

// A helper that returns a value can't use gtest's ASSERT macros, so a bad text is recorded as a
// failure and the test runs on with an unfilled key. The second length check keeps std::copy from
// writing past the fixed-size key.
hpke::Key keyFrom(const std::string& text) {
  auto bytes = base64::decode(text);
  hpke::Key key{};
  EXPECT_TRUE(bytes && bytes->size() == key.size()) << text;
  if (bytes && bytes->size() == key.size()) std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

struct Pair {
  hpke::Key privateKey;
  hpke::Key publicKey;
};

// The private key is derived from 32 copies of the seed, so a test can name its parties by letter
// and needs no stored keys.
Pair pair(char seed) {
  hpke::Key privateKey = hpke::derive_private(std::string(32, seed));
  return {privateKey, *hpke::public_of(privateKey)};
}

const RelayMessage message{9, 1700000000, HostRemoved{"r-1"}};

}  // namespace

TEST(Sealing, AssociatedDataJoinsTheHeader) {
  Envelope envelope{1, "r7", "mac", "d1", "ab", 60, {}};
  // A zero byte stands between fields and stays when a field is empty, so fields can't slide into
  // each other: without the two bytes of the room, 18 becomes 16. The length is passed because a
  // plain literal would end at its first zero byte, and "60" is a literal of its own because
  // "\060" would be read as one octal escape.
  EXPECT_EQ(Sealing::aad(envelope), std::string("v1\0r7\0mac\0d1\0ab\0"
                                                "60",
                                                18));
  envelope.room = "";
  EXPECT_EQ(Sealing::aad(envelope), std::string("v1\0\0mac\0d1\0ab\0"
                                                "60",
                                                16));
}

TEST(Sealing, OpensInTheModeItWasSealedIn) {
  Pair phone = pair('p'), mac = pair('m'), other = pair('o');
  // The ttl comes before the id in this call, while Envelope lists the id before the ttl.
  auto base = Sealing::seal(message, "r", "mac", "d1", 60, RelayRandom::hex(16), phone.publicKey);
  auto auth = Sealing::seal(message, "r", "mac", "d1", 60, RelayRandom::hex(16), phone.publicKey, &mac.privateKey);
  ASSERT_TRUE(base && auth);
  EXPECT_EQ(base->v, 1u);
  // A 32-byte key in base64: 11 groups of up to three bytes, 4 characters each, make 44 with
  // padding.
  EXPECT_EQ(base->body.enc.size(), 44u);

  EXPECT_EQ(Sealing::open(*base, phone.privateKey), message);
  EXPECT_EQ(Sealing::open(*auth, phone.privateKey, &mac.publicKey), message);
  // A sender key asks for authenticated mode, a null one for base mode. The rows cross the modes
  // both ways, then try a wrong sender and two wrong receivers. They all end in the same cantOpen,
  // which doesn't tell what was wrong.
  struct Case {
    const Envelope* envelope;
    const hpke::Key* key;
    const hpke::Key* sender;
  } refused[] = {
      {&*base, &phone.privateKey, &mac.publicKey},
      {&*auth, &phone.privateKey, nullptr},
      {&*auth, &phone.privateKey, &other.publicKey},
      {&*auth, &other.privateKey, &mac.publicKey},
      {&*base, &mac.privateKey, nullptr},
  };
  for (const auto& c : refused)
    EXPECT_EQ(Sealing::openBytes(*c.envelope, *c.key, c.sender), std::unexpected(Sealing::Failure::cantOpen));
}

// Own pairs are kept read between calls: with more senders and receivers
// than are kept, in two rounds, each envelope still opens only for its own
// receiver with its own sender's key.
TEST(Sealing, KeptPairsNeverStandInForOneAnother) {
  std::vector<Pair> senders, receivers;
  // Senders use the seeds a to l and receivers those 16 places further on, starting at q, so no
  // seed serves twice.
  for (char c = 'a'; c < 'a' + 12; ++c) senders.push_back(pair(c)), receivers.push_back(pair(char(c + 16)));
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < senders.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", sender " << i);
      // The neighbour wraps round, so the last sender is checked against the first.
      const auto& next = senders[(i + 1) % senders.size()];
      auto sealed = Sealing::seal(message, "r", "mac", "d1", 60, "i", receivers[i].publicKey, &senders[i].privateKey);
      ASSERT_TRUE(sealed);
      EXPECT_EQ(Sealing::open(*sealed, receivers[i].privateKey, &senders[i].publicKey), message);
      EXPECT_FALSE(Sealing::open(*sealed, receivers[i].privateKey, &next.publicKey));
      EXPECT_FALSE(Sealing::open(*sealed, receivers[(i + 1) % receivers.size()].privateKey, &senders[i].publicKey));
    }
}

TEST(Sealing, EachChangedHeaderFieldFailsToOpen) {
  Pair phone = pair('p');
  auto sealed = Sealing::seal(message, "r", "mac", "d1", 60, "0123", phone.publicKey);
  ASSERT_TRUE(sealed);
  std::vector<std::function<void(Envelope&)>> changes{
      [](Envelope& e) { e.v = 2; },
      [](Envelope& e) { e.room = "s"; },
      [](Envelope& e) { e.from = "d1"; },
      [](Envelope& e) { e.to = "mac"; },
      [](Envelope& e) { e.id = "0124"; },
      [](Envelope& e) { e.ttlS = 61; },
      [](Envelope& e) {
        // The bit is flipped in the decoded bytes, which are then encoded again. The base64 stays
        // valid, so the failure is cantOpen and not badBase64.
        std::string ct = *base64::decode(e.body.ct);
        ct[3] ^= 1;
        e.body.ct = base64::encode(ct);
      },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    Envelope changed = *sealed;
    changes[i](changed);
    auto opened = Sealing::open(changed, phone.privateKey);
    ASSERT_FALSE(opened) << i;
    EXPECT_EQ(opened.error(), Sealing::OpenError(Sealing::Failure::cantOpen)) << i;
  }
}

TEST(Sealing, BadBase64IsToldBeforeAnyOpening) {
  Pair phone = pair('p');
  auto sealed = Sealing::seal(message, "r", "mac", "d1", 60, "i", phone.publicKey);
  ASSERT_TRUE(sealed);
  // The first four rows break strict base64 with a line break, a character outside the alphabet,
  // surplus padding and missing padding. The others decode but hold too little, such as 31 bytes
  // where a key has 32, or 15 where the cipher's tag alone takes 16.
  struct Case {
    std::string enc, ct;
    Sealing::Failure want;
  } cases[] = {
      {sealed->body.enc.substr(0, 20) + "\n" + sealed->body.enc.substr(20), sealed->body.ct,
       Sealing::Failure::badBase64},
      {"*" + sealed->body.enc.substr(1), sealed->body.ct, Sealing::Failure::badBase64},
      {sealed->body.enc, sealed->body.ct + "=", Sealing::Failure::badBase64},
      {sealed->body.enc.substr(0, 43), sealed->body.ct, Sealing::Failure::badBase64},
      {base64::encode(std::string(31, 'k')), sealed->body.ct, Sealing::Failure::cantOpen},
      {sealed->body.enc, base64::encode(std::string(15, 'c')), Sealing::Failure::cantOpen},
      {sealed->body.enc, "", Sealing::Failure::cantOpen},
  };
  for (const auto& c : cases) {
    Envelope changed = *sealed;
    changed.body = {c.enc, c.ct};
    EXPECT_EQ(Sealing::openBytes(changed, phone.privateKey), std::unexpected(c.want)) << c.enc << " " << c.ct;
  }
}

TEST(Sealing, FreshKeyEachTimeAndPlaintextThatIsNoMessage) {
  Pair phone = pair('p');
  // Sealing makes a new ephemeral key each time, so equal input gives a different enc and
  // ciphertext, yet both open to the same bytes.
  auto a = Sealing::seal(message, "r", "mac", "d1", 60, "i", phone.publicKey);
  auto b = Sealing::seal(message, "r", "mac", "d1", 60, "i", phone.publicKey);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->body.enc, b->body.enc);
  EXPECT_NE(a->body.ct, b->body.ct);
  EXPECT_EQ(Sealing::openBytes(*a, phone.privateKey), Sealing::openBytes(*b, phone.privateKey));

  // A message of unknown type can be sealed and got back as bytes, because only open parses the
  // plaintext. Its error then holds a MessageError instead of a Failure, and callers have to tell
  // the two apart.
  auto odd =
      Sealing::sealBytes(R"({"type":"call","seq":1,"sent_at":1})", "r", "mac", "d1", 60, "i", phone.publicKey, nullptr);
  ASSERT_TRUE(odd);
  EXPECT_EQ(Sealing::openBytes(*odd, phone.privateKey), R"({"type":"call","seq":1,"sent_at":1})");
  auto opened = Sealing::open(*odd, phone.privateKey);
  ASSERT_FALSE(opened);
  ASSERT_TRUE(std::holds_alternative<MessageError>(opened.error()));
  EXPECT_EQ(std::get<MessageError>(opened.error()),
            (MessageError{RelayProtocolError{RelayProtocolError::Case::unknownType, "call"}}));
}

// The service sealed these; they open here, and sealing their plaintexts
// again with the same keys gives its envelopes byte for byte.
TEST(Sealing, CorpusEnvelopesOpenAndSealAlike) {
  auto corpus = relayCorpus("envelopes.json");
  ASSERT_EQ(corpus.size(), 3u);
  for (const auto& each : corpus) {
    std::string name = each["name"];
    auto envelope = readEnvelope(each["envelope"].get<std::string>());
    ASSERT_TRUE(envelope) << name;
    // This compares JSON as text, so key order and spacing must match as well as the values.
    EXPECT_EQ(envelopeJson(*envelope), each["envelope"].get<std::string>()) << name;
    EXPECT_EQ(Sealing::aad(*envelope), each["associated_data"].get<std::string>()) << name;

    hpke::Key recipient = keyFrom(each["recipient_private"]);
    // A null sender_public marks base mode: both optionals stay empty and null pointers are passed
    // below. Otherwise opening takes the public half and sealing the private one.
    std::optional<hpke::Key> senderPublic, senderPrivate;
    if (!each["sender_public"].is_null()) {
      senderPublic = keyFrom(each["sender_public"]);
      senderPrivate = keyFrom(each["sender_private"]);
    }
    auto opened = Sealing::openBytes(*envelope, recipient, senderPublic ? &*senderPublic : nullptr);
    EXPECT_EQ(opened, each["plaintext"].get<std::string>()) << name;

    // Passing the recorded ephemeral key removes the random part of sealing, without which the
    // envelopes could not be compared byte for byte.
    auto again = Sealing::sealBytes(each["plaintext"].get<std::string>(), envelope->room, envelope->from, envelope->to,
                                    envelope->ttlS, envelope->id, *hpke::public_of(recipient),
                                    senderPrivate ? &*senderPrivate : nullptr, keyFrom(each["ephemeral_private"]));
    ASSERT_TRUE(again) << name;
    EXPECT_EQ(envelopeJson(*again), each["envelope"].get<std::string>()) << name;
  }
}

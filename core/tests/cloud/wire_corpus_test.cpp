// The relay corpus (common/tests/fixtures/relay/), made apart from this
// code: messages and how they read, the bytes phones signed with their
// signatures, and envelopes sealed with fixed ephemeral keys.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "base/json/json.h"
#include "cloud/seal/seal.h"
#include "cloud/wire/wire.h"
#include "common/base64.h"
#include "common/hpke.h"
#include "common/relay_labels.h"
#include "test_paths.h"

namespace {

using cloud::wire::Message;

// The path starts at the source folder, so the tests run from any working directory. A file that
// can't be opened leaves the text empty, and the parse then throws, which fails the test instead
// of passing over no cases.
nlohmann::json corpus(const std::string& name) {
  std::ifstream in(std::string(test_paths::source_dir()) + "/common/tests/fixtures/relay/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return nlohmann::json::parse(text.str());
}

// A text that isn't base64 throws at value(), so a broken corpus entry ends the test at once.
hpke::Key key_of(const std::string& b64) {
  auto bytes = base64::decode(b64).value();
  hpke::Key key{};
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return key;
}

// Each entry goes through the phone reader, and "phone" holds either "ok" or the exact text of the
// refusal. Entries with "written" also go through the general reader, which takes more: a message
// the phone may not send can still be read and written there.
TEST(RelayCorpus, MessagesReadAsTheyShould) {
  for (const auto& c : corpus("messages.json")) {
    const std::string text = c["text"];
    auto phone = Message::from_phone_json(text);
    EXPECT_EQ(phone ? "ok" : phone.error().text(), c["phone"].get<std::string>()) << text;
    if (c.contains("written")) {
      auto read = Message::from_json(text);
      ASSERT_TRUE(read) << text;
      EXPECT_EQ(read->to_json(), c["written"].get<std::string>());
    }
  }
}

// Works in two steps so that a failure shows where it lies: first the bytes built from the message
// must equal the recorded ones, then the recorded signature must verify over the built bytes.
TEST(RelayCorpus, SignedBytesAndTheirSignatures) {
  const auto all = corpus("signatures.json");
  const std::string key = all["signing_key"], compressed = all["signing_key_compressed"];
  // Without this an empty list would pass, as the loop would check nothing.
  ASSERT_FALSE(all["cases"].empty());
  for (const auto& c : all["cases"]) {
    const std::string name = c["name"], room = c["room"], signed_bytes = c["signed"], signature = c["signature"];
    auto m = Message::from_phone_json(c["message"].get<std::string>());
    ASSERT_TRUE(m) << name << ": " << m.error().text();
    // Any type but task_start and bring_back is built as an answer, so a new signed type needs a
    // branch of its own here.
    auto built = m->type == "task_start"   ? cloud::wire::task_signature_bytes(room, *m)
                 : m->type == "bring_back" ? cloud::wire::back_signature_bytes(room, *m)
                                           : cloud::wire::answer_signature_bytes(room, *m);
    ASSERT_TRUE(built) << name;
    EXPECT_EQ(*built, signed_bytes) << name;
    EXPECT_EQ(m->str("signature"), signature);
    EXPECT_TRUE(cloud::seal::verify_p256(key, *built, signature)) << name;
    // The same public key in its compressed form has to work just as well.
    EXPECT_TRUE(cloud::seal::verify_p256(compressed, *built, signature)) << name;
    // One byte more and the signature must fail, which shows that the bytes really take part in
    // the check.
    EXPECT_FALSE(cloud::seal::verify_p256(key, *built + "x", signature)) << name;
    // Signed in another room, the same answer doesn't verify.
    auto elsewhere = m->type == "answer" ? cloud::wire::answer_signature_bytes("other", *m) : std::nullopt;
    // The bytes were built again for room "other". As the room is one of the signed pieces, the
    // signature for the first room can't hold. For the other types `elsewhere` is empty and the
    // check is skipped.
    if (elsewhere) {
      EXPECT_FALSE(cloud::seal::verify_p256(key, *elsewhere, signature)) << name;
    }
  }
  // Key and bytes are the right ones for this signature, so its encoding is the one thing left to
  // refuse.
  const std::string first = all["cases"][0]["signed"];
  EXPECT_FALSE(cloud::seal::verify_p256(key, first, all["der_signature_of_first"].get<std::string>()))
      << "DER is not the signature's form";
}

TEST(RelayCorpus, EnvelopesOpenAndSealAgainByteForByte) {
  const auto all = corpus("envelopes.json");
  ASSERT_FALSE(all.empty());
  for (const auto& c : all) {
    const std::string name = c["name"], text = c["envelope"], plaintext = c["plaintext"];
    auto envelope = json::read<cloud::seal::Envelope>(text);
    ASSERT_TRUE(envelope) << name << ": " << envelope.error();
    // Encoding what was read has to give the same text, which pins the key order and the form of
    // the numbers.
    EXPECT_EQ(json::wire(json::encode(*envelope)), text) << name;
    // Associated data is authenticated with the ciphertext, so both ends have to build it byte for
    // byte alike or opening fails.
    EXPECT_EQ(cloud::seal::associated_data(*envelope), c["associated_data"].get<std::string>()) << name;

    auto receiver = cloud::seal::KeyPair::from_private_b64(c["recipient_private"].get<std::string>()).value();
    std::optional<cloud::seal::PublicKey> sender;
    // A null sender marks an anonymous envelope. `sender` then stays empty and open is called
    // without a sender's key.
    if (!c["sender_public"].is_null()) sender = key_of(c["sender_public"]);
    auto opened = cloud::seal::open(*envelope, receiver, sender);
    ASSERT_TRUE(opened) << name << ": " << cloud::seal::to_string(opened.error());
    EXPECT_EQ(*opened, plaintext);
    // An envelope sealed by a known sender must not open as an anonymous one, or the receiver
    // would lose the proof of who sent it.
    if (sender) {
      EXPECT_EQ(cloud::seal::open(*envelope, receiver).error(), cloud::seal::SealError::CantOpen) << name;
    }

    auto message = Message::from_json(*opened);
    ASSERT_TRUE(message) << name;
    // Needed for the sealing below as well: it takes to_json() as plaintext, and one differing
    // byte would change the ciphertext.
    EXPECT_EQ(message->to_json(), plaintext) << name << ": written as every member writes it";

    // Sealing the same message again with the corpus's ephemeral key gives the same bytes.
    std::optional<hpke::Key> sender_private, sender_public;
    std::optional<hpke::Own> own;
    if (!c["sender_private"].is_null()) {
      sender_private = key_of(c["sender_private"]);
      // The public half is worked out from the private one, as sealing needs both.
      sender_public = hpke::public_of(*sender_private);
      ASSERT_TRUE(sender_public) << name;
      own.emplace(hpke::Own{*sender_private, *sender_public});
    }
    // HPKE normally draws a new ephemeral key each time, so no two sealings are alike. With the
    // key given, the result is fixed and can be compared.
    auto again =
        hpke::seal(receiver.public_key(), own ? &*own : nullptr, relay_labels::info,
                   cloud::seal::associated_data(*envelope), message->to_json(), key_of(c["ephemeral_private"]));
    ASSERT_TRUE(again) << name;
    // The encapsulated key and the ciphertext are compared one by one, so a failure tells which of
    // the two went wrong.
    EXPECT_EQ(base64::encode(again->enc), envelope->body.enc) << name;
    EXPECT_EQ(base64::encode(again->ct), envelope->body.ct) << name;
  }
}

}  // namespace

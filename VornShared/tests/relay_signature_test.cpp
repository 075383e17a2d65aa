/*
 * Checks how a phone's answer is signed and verified, and how the signing key is kept.
 * AnswerSignature::bytes lays out the signed fields, a signer signs them, and
 * AnswerSignature::verify rebuilds the same bytes from the answer plus the sequence number and
 * room, which the answer itself doesn't carry. AnswerSigners loads, creates and removes the key in
 * a SecretStore, and ConfirmingSigner puts a question in front of another signer. A failing store
 * and a recorded corpus cover store errors and agreement with the service.
 */
#include "common/base64.h"
#include "common/p256.h"
#include "relay_corpus.h"
#include "temp_folder.h"
#include "vornshared/relay/answer_signature.h"

#include <gtest/gtest.h>

using namespace VornShared;

namespace {

using Ticks = std::optional<std::vector<std::int64_t>>;
using Text = std::optional<std::string>;

// Puts a zero byte between pieces, and an empty piece in the middle still gets its own: "2", ""
// and "-" give "2\0\0-".
std::string joined(std::initializer_list<std::string_view> pieces) {
  std::string out;
  for (auto piece : pieces) {
    if (!out.empty() || piece.data() != pieces.begin()->data()) out += '\0';
    out += piece;
  }
  return out;
}

SoftwareSigner freshSigner() { return SoftwareSigner(*p256::SigningKey::generate()); }

// Works on its own copy of the answer. The signature is not among the signed fields, so one
// already there is simply replaced.
PhoneAnswer signedAnswer(const AnswerSigner& signer, PhoneAnswer answer, std::uint64_t seq, std::string_view room) {
  auto bytes = AnswerSignature::bytes(room, answer.deviceId, answer.questionId, answer.key, seq, answer.signedAt,
                                      answer.ticked, answer.text);
  answer.signature = base64::encode(*signer.sign(bytes, "reason"));
  return answer;
}

// A store whose every operation fails, or whose writes do.
class FailingStore final : public SecretStore {
 public:
  explicit FailingStore(bool readsToo) : readsToo_(readsToo) {}
  std::expected<std::optional<std::string>, KeyStoreError> read(std::string_view) override {
    if (readsToo_) return std::unexpected(KeyStoreError{KeyStoreError::keychain{-1, "no"}});
    // An empty optional means that nothing is stored, which is no error, and so lets loadOrCreate
    // get as far as the write.
    return std::optional<std::string>();
  }
  std::expected<void, KeyStoreError> write(std::string_view, std::string_view) override {
    ++writes;
    return std::unexpected(KeyStoreError{KeyStoreError::keychain{-2, "full"}});
  }
  // Deleting reports success in both modes; only reads and writes can fail here.
  std::expected<void, KeyStoreError> delete_(std::string_view) override { return {}; }
  int writes = 0;

 private:
  bool readsToo_;
};

}  // namespace

TEST(AnswerSignature, BytesInBothVersions) {
  // With neither ticks nor text the layout is v1; either one switches to v2, which puts both
  // between the key and the sequence number. A dash marks an absent one, so absent ticks differ
  // from an empty list. Ticks keep their given order, as in "3,1". Text is an equals sign and its
  // base64: é is the bytes C3 A9, which gives "=w6k=".
  struct Case {
    std::int64_t key;
    std::int64_t signedAt;
    Ticks ticked;
    Text text;
    std::string want;
  } cases[] = {
      {2, 5, std::nullopt, std::nullopt, joined({"v1", "r", "d", "q", "2", "7", "5"})},
      {2, 5, std::vector<std::int64_t>{}, std::nullopt, joined({"v2", "r", "d", "q", "2", "", "-", "7", "5"})},
      {2, 5, std::nullopt, "", joined({"v2", "r", "d", "q", "2", "-", "=", "7", "5"})},
      {0, 5, std::vector<std::int64_t>{3, 1}, "é", joined({"v2", "r", "d", "q", "0", "3,1", "=w6k=", "7", "5"})},
      {-4, -1, std::nullopt, std::nullopt, joined({"v1", "r", "d", "q", "-4", "7", "-1"})},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AnswerSignature::bytes("r", "d", "q", c.key, 7, c.signedAt, c.ticked, c.text), c.want);
}

TEST(AnswerSignature, AnyChangedPartFailsTheCheck) {
  SoftwareSigner signer = freshSigner();
  // PhoneAnswer starts with the question id, but the signed bytes put the device id before it.
  // Both are strings, so the compiler won't notice a swap.
  PhoneAnswer answer =
      signedAnswer(signer, {"q", 2, "d", 100, std::nullopt, std::vector<std::int64_t>{1, 3}, "blue"}, 7, "r");
  EXPECT_TRUE(AnswerSignature::verify(answer, 7, "r", signer.publicKey()));
  EXPECT_FALSE(AnswerSignature::verify(answer, 8, "r", signer.publicKey()));
  EXPECT_FALSE(AnswerSignature::verify(answer, 7, "s", signer.publicKey()));
  EXPECT_FALSE(AnswerSignature::verify(answer, 7, "r", freshSigner().publicKey()));
  // The changes cover signed fields first, then the signature: missing, not base64, and one byte
  // short. Dropping the ticks still leaves a v2 layout because the text remains, but the dash in
  // their place changes the bytes.
  std::vector<std::function<void(PhoneAnswer&)>> changes{
      [](PhoneAnswer& a) { a.deviceId = "e"; },
      [](PhoneAnswer& a) { a.questionId = "p"; },
      [](PhoneAnswer& a) { a.key = 3; },
      [](PhoneAnswer& a) { (*a.ticked)[1] = 4; },
      [](PhoneAnswer& a) { a.text = "blua"; },
      [](PhoneAnswer& a) { a.signedAt = 101; },
      [](PhoneAnswer& a) { a.ticked.reset(); },
      [](PhoneAnswer& a) { a.signature.reset(); },
      [](PhoneAnswer& a) { a.signature = "%%%"; },
      [](PhoneAnswer& a) { a.signature = base64::encode(base64::decode(*a.signature)->substr(1)); },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    PhoneAnswer changed = answer;
    changes[i](changed);
    EXPECT_FALSE(AnswerSignature::verify(changed, 7, "r", signer.publicKey())) << i;
  }
}

// The service's corpus: the signed bytes built here equal its own, and
// its signatures check here; what is signed here checks with its verifier.
TEST(AnswerSignature, CorpusSignaturesCheckBothWays) {
  auto corpus = relayCorpus("signatures.json");
  std::string key = *base64::decode(corpus["signing_key"].get<std::string>());
  std::string compressed = *base64::decode(corpus["signing_key_compressed"].get<std::string>());
  int checked = 0;
  for (const auto& each : corpus["cases"]) {
    if (!each["name"].get<std::string>().starts_with("answer_v")) continue;
    auto message = nlohmann::json::parse(each["message"].get<std::string>());
    // An empty list in the message must still fill the optional, because absent and empty ticks
    // are signed differently.
    Ticks ticked;
    if (message.contains("ticked")) {
      ticked.emplace();
      for (const auto& tick : message["ticked"])
        if (tick.is_number_integer()) ticked->push_back(tick.get<std::int64_t>());
    }
    PhoneAnswer answer{message["question_id"],
                       message["key"],
                       message["device_id"],
                       message["signed_at"],
                       message["signature"],
                       ticked,
                       message.contains("text") ? Text(message["text"].get<std::string>()) : std::nullopt};
    std::string room = each["room"];
    std::uint64_t seq = message["seq"];
    EXPECT_EQ(AnswerSignature::bytes(room, answer.deviceId, answer.questionId, answer.key, seq, answer.signedAt,
                                     answer.ticked, answer.text),
              each["signed"].get<std::string>());
    EXPECT_TRUE(AnswerSignature::verify(answer, seq, room, key));
    EXPECT_TRUE(AnswerSignature::verify(answer, seq, room, compressed));

    // The fresh signer has another key, so its signature can't equal the recorded one. It is
    // verified over the corpus's own signed bytes instead.
    SoftwareSigner signer = freshSigner();
    auto mine = signedAnswer(signer, answer, seq, room);
    EXPECT_TRUE(p256::verify(signer.publicKey(), each["signed"].get<std::string>(), *base64::decode(*mine.signature)));
    ++checked;
  }
  // Without this count the test would also pass if the name filter matched no case at all.
  EXPECT_EQ(checked, 3);

  // A signature in DER form is refused, even though it is offered with the corpus's own key.
  PhoneAnswer der{"q-1", 2, "d2", 1700000020, corpus["der_signature_of_first"], std::nullopt, std::nullopt};
  EXPECT_FALSE(AnswerSignature::verify(der, 15, "0123456789abcdef0123456789abcdef", key));
}

TEST(AnswerSigners, MadeOnceKeptAndRemoved) {
  VornSharedTest::TempFolder data;
  // Points the data folder at a temporary one for this test.
  env::Fixed env{{"XDG_DATA_HOME", data.path()}};
  KeychainStore store = KeychainStore::forTests(env);
  // The result has two layers: the outer one tells whether the store could be read, the inner one
  // whether a key was there. An empty store is a success that holds nothing.
  auto none = AnswerSigners::load(store);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);

  auto made = AnswerSigners::loadOrCreate(store);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->kind(), AnswerSignerKind::software);
  auto raw = store.read(AnswerSigners::account);
  ASSERT_TRUE(raw && *raw);
  EXPECT_EQ((*raw)->size(), 32u);
  // A second call must find the stored key and leave its 32 bytes as they are. A new key here
  // would no longer match the public key handed out before.
  auto again = AnswerSigners::loadOrCreate(store);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->publicKey(), made->publicKey());
  EXPECT_EQ(*store.read(AnswerSigners::account), *raw);

  // Signing with the loaded signer and checking against the first one's public key shows that the
  // private key came through storage intact.
  std::string bytes = AnswerSignature::bytes("r", "d", "q", 1, 2, 3, std::nullopt, std::nullopt);
  auto signature = again->sign(bytes, "why");
  ASSERT_TRUE(signature);
  EXPECT_TRUE(p256::verify(made->publicKey(), bytes, *signature));

  ASSERT_TRUE(AnswerSigners::remove(store));
  auto gone = AnswerSigners::load(store);
  ASSERT_TRUE(gone);
  EXPECT_FALSE(*gone);
  store.removeAll();
}

TEST(AnswerSigners, StoredBytesThatAreNoKeyAreRefusedAndKept) {
  VornSharedTest::TempFolder data;
  env::Fixed env{{"XDG_DATA_HOME", data.path()}};
  KeychainStore store = KeychainStore::forTests(env);
  // The length is given because the bytes contain zeros, at which a plain literal would end.
  const std::string order(
      "\xff\xff\xff\xff\x00\x00\x00\x00\xff\xff\xff\xff\xff\xff\xff\xff"
      "\xbc\xe6\xfa\xad\xa7\x17\x9e\x84\xf3\xb9\xca\xc2\xfc\x63\x25\x51",
      32);
  // The first two values have the right length of 32 and are refused for what they hold, the last
  // two for their length.
  for (const std::string& bad : {std::string(32, '\0'), order, std::string(31, 'k'), std::string(33, 'k')}) {
    ASSERT_TRUE(store.write(bad, AnswerSigners::account));
    EXPECT_EQ(AnswerSigners::load(store), std::unexpected(AnswerSigners::Error(AnswerSigners::BadKey{})));
    // A key is created only when nothing is stored. Bytes that are no key give an error and stay
    // in place, so the call never overwrites them.
    EXPECT_EQ(AnswerSigners::loadOrCreate(store).error(), AnswerSigners::Error(AnswerSigners::BadKey{}));
    EXPECT_EQ(*store.read(AnswerSigners::account), bad);
  }
  store.removeAll();
}

TEST(AnswerSigners, StoreFailuresArePassedUp) {
  FailingStore unreadable(true), unwritable(false);
  // A failed read must not lead to a new key, since one may be stored that just can't be read now;
  // hence no writes.
  auto read = AnswerSigners::loadOrCreate(unreadable);
  ASSERT_FALSE(read);
  EXPECT_TRUE(std::holds_alternative<KeyStoreError>(read.error()));
  EXPECT_EQ(unreadable.writes, 0);
  // The key can't be saved, so the caller gets the store's own error after one attempt, not a
  // signer that would be lost later.
  auto written = AnswerSigners::loadOrCreate(unwritable);
  ASSERT_FALSE(written);
  EXPECT_EQ(std::get<KeyStoreError>(written.error()), (KeyStoreError{KeyStoreError::keychain{-2, "full"}}));
  EXPECT_EQ(unwritable.writes, 1);
}

TEST(ConfirmingSigner, AsksWithTheReasonAndSignsOnlyOnYes) {
  auto inner = std::make_shared<SoftwareSigner>(freshSigner());
  std::vector<std::string> asked;
  bool answer = false;
  // The callback holds answer by reference, so setting it to true below changes the next reply. It
  // copies each reason because the view may not outlive the call.
  ConfirmingSigner signer(inner, [&](std::string_view reason) {
    asked.emplace_back(reason);
    return answer;
  });
  const std::string reason = "Send \"Allow\" to Codex — élan\n2";
  auto refused = signer.sign("bytes", reason);
  EXPECT_EQ(refused, std::unexpected(AnswerSignerError{AnswerSignerError::Case::cancelled, {}}));
  answer = true;
  auto signature = signer.sign("bytes", reason);
  ASSERT_TRUE(signature);
  EXPECT_TRUE(p256::verify(signer.publicKey(), "bytes", *signature));
  // Two entries show that each signing asks anew and that the reason arrives unchanged, with its
  // quotes, accent and line break.
  EXPECT_EQ(asked, (std::vector<std::string>{reason, reason}));
  EXPECT_EQ(signer.publicKey(), inner->publicKey());
}

TEST(AnswerSigners, KindWordsAndErrorTexts) {
  EXPECT_EQ(json::from_word<AnswerSignerKind>("secure_enclave"), AnswerSignerKind::secureEnclave);
  EXPECT_EQ(json::from_word<AnswerSignerKind>("software"), AnswerSignerKind::software);
  EXPECT_EQ(json::from_word<AnswerSignerKind>("Software"), std::nullopt);
  EXPECT_EQ(json::word(AnswerSignerKind::secureEnclave), "secure_enclave");
  // The error's detail appears in brackets inside the sentence, while the cancelled text below
  // needs none.
  EXPECT_EQ((AnswerSignerError{AnswerSignerError::Case::noSecureEnclave, "no chip"}).description(),
            "This iPhone can't keep Vorn's key in its Secure Enclave (no chip), so it can't be paired.");
  EXPECT_EQ((AnswerSignerError{AnswerSignerError::Case::cancelled, {}}).description(),
            "Face ID was cancelled. Nothing was sent.");
}

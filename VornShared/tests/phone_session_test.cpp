#include "common/base64.h"
#include "relay_corpus.h"
#include "temp_folder.h"
#include "vornshared/phone/phone.h"
#include "vornshared/relay/sealing.h"

#include <gtest/gtest.h>

using namespace VornShared;
using VornSharedTest::TempFolder;

namespace {

hpke::Key keyOf(const nlohmann::json& base64Text) {
  auto bytes = base64::decode(base64Text.get<std::string>()).value();
  hpke::Key key{};
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return key;
}

class PhoneSessionTest : public ::testing::Test {
 protected:
  TempFolder data_;
  env::Fixed env_{{"XDG_DATA_HOME", data_.path()}};
  KeychainStore store_ = KeychainStore::forTests(env_);

  // The pairing the cloud room's corpus seals its phone messages to.
  PhoneSession::State corpusPairing() {
    auto notice = relayCorpus("room.json")[1];
    return {"0123456789abcdef0123456789abcdef",
            keyOf(notice["sender_public"]),
            "Vorn Cloud",
            "d2",
            "tok",
            "https://relay.vorn.example",
            keyOf(notice["recipient_private"]),
            1,
            0};
  }
};

// A store whose every operation fails, as a locked keychain does.
class FailingStore final : public SecretStore {
 public:
  std::expected<std::optional<std::string>, KeyStoreError> read(std::string_view) override { return fail(); }
  std::expected<void, KeyStoreError> write(std::string_view, std::string_view) override { return fail(); }
  std::expected<void, KeyStoreError> delete_(std::string_view) override { return fail(); }

 private:
  static std::unexpected<KeyStoreError> fail() {
    return std::unexpected(KeyStoreError{{KeyStoreError::keychain{-25308, "locked"}}});
  }
};

}  // namespace

TEST_F(PhoneSessionTest, StateIsSavedAndReadBackByteForByte) {
  PhoneSession::State state{"r/1",
                            hpke::derive_private("mac"),
                            std::nullopt,
                            "d1",
                            "t1",
                            "https://relay.example/base",
                            hpke::derive_private("phone"),
                            18446744073709551615u,
                            7};
  ASSERT_TRUE(state.save(store_));
  std::string saved = store_.read(PhoneSession::account).value().value();
  EXPECT_EQ(saved, state.json());
  EXPECT_EQ(saved.find("mac_name"), std::string::npos);
  EXPECT_NE(saved.find(R"("relay":"https://relay.example/base")"), std::string::npos);
  auto keys = nlohmann::json::parse(saved);
  std::vector<std::string> order;
  for (auto it = keys.begin(); it != keys.end(); ++it) order.push_back(it.key());
  EXPECT_EQ(order,
            (std::vector<std::string>{"device_id", "key", "mac_key", "mac_seq", "relay", "room", "seq", "token"}));
  EXPECT_EQ(keys["key"], base64::encode(std::span<const uint8_t>(state.key)));

  auto back = PhoneSession::State::load(store_);
  ASSERT_TRUE(back);
  ASSERT_TRUE(*back);
  EXPECT_EQ(**back, state);
  ASSERT_TRUE((**back).save(store_));
  EXPECT_EQ(store_.read(PhoneSession::account).value().value(), saved);

  state.macName = "Work Mac";
  EXPECT_EQ(PhoneSession::State::read(state.json()).value(), state);
}

TEST_F(PhoneSessionTest, StoreWithoutAPairingIsUnpaired) {
  ASSERT_TRUE(store_.write("signing", PhoneSession::signingKeyAccount));
  auto state = PhoneSession::State::load(store_);
  ASSERT_TRUE(state);
  EXPECT_EQ(*state, std::nullopt);
}

TEST_F(PhoneSessionTest, SavedStateThatDoesNotReadIsTheDecodersErrorAndStaysAsItWas) {
  PhoneSession::State good{"r", hpke::derive_private("m"), "M", "d", "t", "https://x", hpke::derive_private("p"), 1, 1};
  nlohmann::json saved = nlohmann::json::parse(good.json());
  auto without = [&](const char* key) {
    auto copy = saved;
    copy.erase(key);
    return copy.dump();
  };
  auto with = [&](const char* key, nlohmann::json value) {
    auto copy = saved;
    copy[key] = value;
    return copy.dump();
  };
  struct Case {
    std::string bytes;
    std::string path;
  } cases[] = {
      {"not json", ""},
      {without("room"), "room"},
      {without("mac_seq"), "macSeq"},
      {without("key"), "key"},
      {with("seq", -1), "seq"},
      {with("mac_key", "c2hvcnQ="), "macKey"},
      {with("key", "not base64!"), "key"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(store_.write(c.bytes, PhoneSession::account));
    auto state = PhoneSession::State::load(store_);
    ASSERT_FALSE(state) << c.bytes;
    ASSERT_TRUE(std::holds_alternative<DecodeError>(state.error())) << c.bytes;
    EXPECT_EQ(std::get<DecodeError>(state.error()).path, c.path) << c.bytes;
    EXPECT_EQ(store_.read(PhoneSession::account).value(), c.bytes);
  }
  auto noName = PhoneSession::State::read(without("mac_name"));
  ASSERT_TRUE(noName);
  EXPECT_EQ(noName->macName, std::nullopt);

  FailingStore locked;
  auto failed = PhoneSession::State::load(locked);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(std::holds_alternative<KeyStoreError>(failed.error()));
}

TEST_F(PhoneSessionTest, PairingKeyLastsAsLongAsItsPairing) {
  hpke::Key key = hpke::derive_private("new pairing");
  {
    auto kept = PhoneSession::PairingKey::keep(store_, key);
    ASSERT_TRUE(kept);
    EXPECT_EQ(store_.read(PhoneSession::pairingKeyAccount).value(), std::string(key.begin(), key.end()));
    auto moved = std::move(*kept);
    EXPECT_TRUE(store_.read(PhoneSession::pairingKeyAccount).value());
  }
  EXPECT_EQ(store_.read(PhoneSession::pairingKeyAccount).value(), std::nullopt);

  FailingStore locked;
  EXPECT_FALSE(PhoneSession::PairingKey::keep(locked, key));
}

TEST_F(PhoneSessionTest, CloudRoomsNoticeOpens) {
  ASSERT_TRUE(corpusPairing().save(store_));
  auto notice = relayCorpus("room.json")[1];
  ASSERT_EQ(notice["name"], "notice");
  auto payload = nlohmann::json::parse(notice["envelope"].get<std::string>());
  payload["aps"] = {{"alert", "A question"}, {"mutable-content", 1}};
  auto opened = PhoneSession::openNotice(payload, store_);
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened,
            (PushNotice{"q1", "pane-1", "shop", QuestionOffer::Kind::dialog, "Run the tests?", "npm test", 1}));

  auto words = relayCorpus("phone.json")["notice_without_words"];
  auto bare = PhoneSession::openNotice(nlohmann::json::parse(words["envelope"].get<std::string>()), store_);
  ASSERT_TRUE(bare);
  EXPECT_EQ(*bare, (PushNotice{"q2", "", std::nullopt, QuestionOffer::Kind::dialog, "", std::nullopt, std::nullopt}));
}

TEST_F(PhoneSessionTest, NoticesNotForThisPairingGiveNone) {
  auto state = corpusPairing();
  ASSERT_TRUE(state.save(store_));
  const std::string before = store_.read(PhoneSession::account).value().value();
  auto corpusPayload = nlohmann::json::parse(relayCorpus("room.json")[1]["envelope"].get<std::string>());
  auto question = nlohmann::json::parse(relayCorpus("room.json")[0]["envelope"].get<std::string>());
  hpke::Key macPrivate = hpke::derive_private("another mac");
  auto sealedBy = [&](const hpke::Key* sender, std::string_view to) {
    RelayMessage notice{1, 2, PushNotice{"q", "a", {}, QuestionOffer::Kind::dialog, "p", {}, {}}};
    auto envelope = Sealing::seal(notice, state.room, "mac", to, 60, "e1", *hpke::public_of(state.key), sender);
    return nlohmann::json::parse(envelopeJson(envelope.value()));
  };
  auto changed = [&](const char* key, nlohmann::json value) {
    auto copy = corpusPayload;
    copy[key] = value;
    return copy;
  };
  auto changedByte = corpusPayload;
  std::string ct = changedByte["body"]["ct"];
  ct[10] = ct[10] == 'A' ? 'B' : 'A';
  changedByte["body"]["ct"] = ct;

  struct Case {
    const char* what;
    nlohmann::json payload;
  } cases[] = {
      {"no payload", nullptr},
      {"not a dictionary", nlohmann::json::array({corpusPayload})},
      {"not an envelope", nlohmann::json{{"aps", {{"alert", "x"}}}}},
      {"another room", changed("room", "fedcba9876543210fedcba9876543210")},
      {"another device", changed("to", "d3")},
      {"not from the owner", changed("from", "d1")},
      {"a changed byte", changedByte},
      {"a question, not a notice", question},
      {"sealed by another sender", sealedBy(&macPrivate, "d2")},
      {"sealed without a sender", sealedBy(nullptr, "d2")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PhoneSession::openNotice(c.payload, store_), std::nullopt) << c.what;
    EXPECT_EQ(store_.read(PhoneSession::account).value(), before) << c.what;
  }

  KeychainStore empty = KeychainStore::forTests(env_);
  EXPECT_EQ(PhoneSession::openNotice(corpusPayload, empty), std::nullopt);
  ASSERT_TRUE(empty.write("{}", PhoneSession::account));
  EXPECT_EQ(PhoneSession::openNotice(corpusPayload, empty), std::nullopt);
  FailingStore locked;
  EXPECT_EQ(PhoneSession::openNotice(corpusPayload, locked), std::nullopt);
}

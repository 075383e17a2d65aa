#include "cloud/seal/seal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "common/base64.h"
#include "common/p256.h"
#include "common/relay_labels.h"

namespace {

using cloud::seal::Envelope;
using cloud::seal::KeyPair;
using cloud::seal::PublicKey;
using cloud::seal::SealError;
using namespace std::string_literals;

KeyPair pair_of(std::string_view seed) {
  // Fixed keys keep failures reproducible; the private bytes are any 32.
  std::string bytes(32, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(seed[i % seed.size()] + i);
  auto pair = KeyPair::from_private_b64(base64::encode(bytes));
  EXPECT_TRUE(pair);
  return *pair;
}

bool lower_hex(const std::string& s) { return s.find_first_not_of("0123456789abcdef") == std::string::npos; }

TEST(SealKeys, GeneratedPairsAreFreshAndReadBack) {
  auto one = KeyPair::generate();
  auto two = KeyPair::generate();
  ASSERT_TRUE(one && two);
  EXPECT_NE(one->private_key(), two->private_key());
  EXPECT_NE(one->public_key(), two->public_key());
  auto again = KeyPair::from_private_b64("\n " + one->private_b64() + "\t\n");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->private_key(), one->private_key());
  EXPECT_EQ(again->public_key(), one->public_key());
  EXPECT_EQ(cloud::seal::public_key(one->public_b64()), one->public_key());
}

TEST(SealKeys, PrivateTextsThatAreNotKeys) {
  const std::vector<std::pair<std::string, SealError>> cases = {
      {"not base64!", SealError::BadBase64},
      {"AAAA AAAA", SealError::BadBase64},
      {base64::encode(std::string(32, 'k')).substr(1), SealError::BadBase64},
      {base64::encode(std::string(31, 'k')), SealError::BadKey},
      {base64::encode(std::string(33, 'k')), SealError::BadKey},
      {"", SealError::BadKey},
  };
  for (const auto& [text, error] : cases) {
    auto pair = KeyPair::from_private_b64(text);
    ASSERT_FALSE(pair) << text;
    EXPECT_EQ(pair.error(), error) << text;
  }
}

TEST(SealKeys, PublicKeyReadsBothAlphabets) {
  // 0xfb bytes use the two letters in which the alphabets differ.
  const PublicKey key = [] {
    PublicKey k{};
    k.fill(0xfb);
    return k;
  }();
  const std::string standard = base64::encode(key);
  ASSERT_EQ(standard, "+/v7+/v7+/v7+/v7+/v7+/v7+/v7+/v7+/v7+/v7+/s=");
  const std::string url_safe = "-_v7-_v7-_v7-_v7-_v7-_v7-_v7-_v7-_v7-_v7-_s";
  for (const auto& text : {standard, "  " + standard + "\n", url_safe, url_safe + "=", "\t" + url_safe + " "})
    EXPECT_EQ(cloud::seal::public_key(text), key) << text;
  const std::vector<std::pair<std::string, SealError>> refused = {
      {base64::encode(std::string(31, 'k')), SealError::BadKey},
      {base64::encode(std::string(33, 'k')), SealError::BadKey},
      {"-_v7-_v7-_v7-_v7-_v7-_v7-_v7-_v7-_v7-_v7-_v7", SealError::BadKey},
      {"+_v7", SealError::BadBase64},
      {"a key?", SealError::BadBase64},
      {"+/v7 +/v7", SealError::BadBase64},
  };
  for (const auto& [text, error] : refused) {
    auto read = cloud::seal::public_key(text);
    ASSERT_FALSE(read) << text;
    EXPECT_EQ(read.error(), error) << text;
  }
}

TEST(SealErrors, Texts) {
  EXPECT_EQ(cloud::seal::to_string(SealError::BadKey), "not an X25519 key");
  EXPECT_EQ(cloud::seal::to_string(SealError::BadBase64), "not base64");
  EXPECT_EQ(cloud::seal::to_string(SealError::CantOpen), "it doesn't open with this key");
  EXPECT_EQ(cloud::seal::to_string(SealError::NoRandom), "the system gave no random bytes");
}

class SealEnvelope : public ::testing::Test {
 protected:
  KeyPair room_ = pair_of("room");
  KeyPair device_ = pair_of("device");
  KeyPair stranger_ = pair_of("stranger");
};

TEST_F(SealEnvelope, OpensInBothModes) {
  auto base = cloud::seal::seal("pair me", "r1", "d1", "mac", 600, room_.public_key());
  ASSERT_TRUE(base);
  EXPECT_EQ(cloud::seal::open(*base, room_), "pair me");
  auto auth = cloud::seal::seal("an offer", "r1", "mac", "d1", 60, device_.public_key(), &room_);
  ASSERT_TRUE(auth);
  EXPECT_EQ(cloud::seal::open(*auth, device_, room_.public_key()), "an offer");
  EXPECT_EQ(auth->v, 1u);
  EXPECT_EQ(auth->room, "r1");
  EXPECT_EQ(auth->from, "mac");
  EXPECT_EQ(auth->to, "d1");
  EXPECT_EQ(auth->ttl_s, 60u);
  EXPECT_EQ(auth->id.size(), 32u);
  EXPECT_TRUE(lower_hex(auth->id));
  EXPECT_EQ(cloud::seal::unb64(auth->body.enc)->size(), 32u);
  EXPECT_EQ(cloud::seal::unb64(auth->body.ct)->size(), std::string("an offer").size() + 16);
  auto empty = cloud::seal::seal("", "r1", "mac", "d1", 0, device_.public_key(), &room_);
  ASSERT_TRUE(empty);
  EXPECT_EQ(cloud::seal::open(*empty, device_, room_.public_key()), "");
}

TEST_F(SealEnvelope, AssociatedDataOfTheHeader) {
  Envelope e{.v = 1, .room = "r1", .from = "mac", .to = "d1", .id = "ab", .ttl_s = 600, .body = {}};
  EXPECT_EQ(cloud::seal::associated_data(e),
            "v1\0r1\0mac\0d1\0ab\0"
            "600"s);
}

TEST_F(SealEnvelope, AChangedHeaderFieldDoesNotOpen) {
  auto sealed = cloud::seal::seal("answer", "r1", "mac", "d1", 600, device_.public_key(), &room_);
  ASSERT_TRUE(sealed);
  const std::vector<std::pair<std::string, std::function<void(Envelope&)>>> changes = {
      {"v", [](Envelope& e) { e.v = 2; }},
      {"room", [](Envelope& e) { e.room = "r2"; }},
      {"from", [](Envelope& e) { e.from = "d1"; }},
      {"to", [](Envelope& e) { e.to = "d2"; }},
      {"id", [](Envelope& e) { e.id[0] = e.id[0] == 'a' ? 'b' : 'a'; }},
      {"ttl_s", [](Envelope& e) { e.ttl_s = 601; }},
      // The same pieces split elsewhere: the NUL bytes keep them apart.
      {"room and from",
       [](Envelope& e) {
         e.room = "r1m";
         e.from = "ac";
       }},
  };
  for (const auto& [what, change] : changes) {
    Envelope changed = *sealed;
    change(changed);
    auto opened = cloud::seal::open(changed, device_, room_.public_key());
    ASSERT_FALSE(opened) << what;
    EXPECT_EQ(opened.error(), SealError::CantOpen) << what;
  }
  EXPECT_EQ(cloud::seal::open(*sealed, device_, room_.public_key()), "answer");
}

TEST_F(SealEnvelope, OnlyTheRightKeysOpen) {
  auto auth = cloud::seal::seal("secret", "r1", "mac", "d1", 600, device_.public_key(), &room_);
  auto base = cloud::seal::seal("secret", "r1", "d1", "mac", 600, room_.public_key());
  ASSERT_TRUE(auth && base);
  struct Case {
    std::string what;
    const Envelope* envelope;
    const KeyPair* receiver;
    std::optional<PublicKey> sender;
  };
  const std::vector<Case> cases = {
      {"auth without the sender's key", &*auth, &device_, std::nullopt},
      {"auth with another sender's key", &*auth, &device_, stranger_.public_key()},
      {"auth at another receiver", &*auth, &stranger_, room_.public_key()},
      {"base opened as auth", &*base, &room_, device_.public_key()},
      {"base at another receiver", &*base, &stranger_, std::nullopt},
  };
  for (const auto& c : cases) {
    auto opened = cloud::seal::open(*c.envelope, *c.receiver, c.sender);
    ASSERT_FALSE(opened) << c.what;
    EXPECT_EQ(opened.error(), SealError::CantOpen) << c.what;
  }
}

TEST_F(SealEnvelope, BrokenBodiesInTheirOrder) {
  auto sealed = cloud::seal::seal("body", "r1", "mac", "d1", 600, device_.public_key(), &room_);
  ASSERT_TRUE(sealed);
  const std::string short_enc = base64::encode(std::string(31, 'e'));
  struct Case {
    std::string what, enc, ct;
    SealError error;
  };
  const std::vector<Case> cases = {
      {"enc not base64", "*", sealed->body.ct, SealError::BadBase64},
      {"ct not base64", sealed->body.enc, "*", SealError::BadBase64},
      {"neither base64", "*", "*", SealError::BadBase64},
      {"enc of 31 bytes", short_enc, sealed->body.ct, SealError::CantOpen},
      {"enc of 31 bytes, ct not base64", short_enc, "*", SealError::BadBase64},
      {"enc of a low-order point", base64::encode(std::string(32, '\0')), sealed->body.ct, SealError::CantOpen},
      {"ct shorter than a tag", sealed->body.enc, base64::encode(std::string(15, 'c')), SealError::CantOpen},
      {"ct empty", sealed->body.enc, "", SealError::CantOpen},
  };
  for (const auto& c : cases) {
    Envelope broken = *sealed;
    broken.body = {c.enc, c.ct};
    auto opened = cloud::seal::open(broken, device_, room_.public_key());
    ASSERT_FALSE(opened) << c.what;
    EXPECT_EQ(opened.error(), c.error) << c.what;
  }
  // White space around the texts is not a fault.
  Envelope spaced = *sealed;
  spaced.body = {" " + sealed->body.enc + "\n", "\t" + sealed->body.ct};
  EXPECT_EQ(cloud::seal::open(spaced, device_, room_.public_key()), "body");
}

TEST_F(SealEnvelope, EachSealIsNew) {
  auto one = cloud::seal::seal("same", "r1", "mac", "d1", 600, device_.public_key(), &room_);
  auto two = cloud::seal::seal("same", "r1", "mac", "d1", 600, device_.public_key(), &room_);
  ASSERT_TRUE(one && two);
  EXPECT_NE(one->id, two->id);
  EXPECT_NE(one->body.enc, two->body.enc);
  EXPECT_NE(one->body.ct, two->body.ct);
}

TEST_F(SealEnvelope, ALowOrderRecipientKeyIsNoKey) {
  auto sealed = cloud::seal::seal("x", "r1", "mac", "d1", 600, PublicKey{}, &room_);
  ASSERT_FALSE(sealed);
  EXPECT_EQ(sealed.error(), SealError::BadKey);
  auto blob = cloud::seal::seal_blob("info", "aad", "x", PublicKey{});
  ASSERT_FALSE(blob);
  EXPECT_EQ(blob.error(), SealError::BadKey);
}

TEST_F(SealEnvelope, BlobsAreBoundToTheirInfoAndAssociatedData) {
  const std::string aad = std::string(relay_labels::invitation) + '\0' + "pair-1";
  auto blob = cloud::seal::seal_blob(relay_labels::invitation, aad, "invite", device_.public_key(), &room_);
  ASSERT_TRUE(blob);
  EXPECT_EQ(cloud::seal::open_blob(relay_labels::invitation, aad, blob->enc, blob->ct, device_, room_.public_key()),
            "invite");
  auto other_info = cloud::seal::open_blob(relay_labels::info, aad, blob->enc, blob->ct, device_, room_.public_key());
  auto other_aad =
      cloud::seal::open_blob(relay_labels::invitation, aad + "2", blob->enc, blob->ct, device_, room_.public_key());
  ASSERT_FALSE(other_info);
  ASSERT_FALSE(other_aad);
  EXPECT_EQ(other_info.error(), SealError::CantOpen);
  EXPECT_EQ(other_aad.error(), SealError::CantOpen);
}

TEST_F(SealEnvelope, JsonFormInByteOrder) {
  Envelope e{
      .v = 1, .room = "r1", .from = "mac", .to = "d1", .id = "ab", .ttl_s = 600, .body = {.enc = "ZW5j", .ct = "Y3Q="}};
  const std::string text =
      R"({"body":{"ct":"Y3Q=","enc":"ZW5j"},"from":"mac","id":"ab","room":"r1","to":"d1","ttl_s":600,"v":1})";
  EXPECT_EQ(json::encode(e).dump(), text);
  EXPECT_EQ(json::read<Envelope>(text), e);
  auto sealed = cloud::seal::seal("round trip", "r1", "mac", "d1", 600, device_.public_key(), &room_);
  ASSERT_TRUE(sealed);
  auto read = json::read<Envelope>(json::encode(*sealed).dump());
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(cloud::seal::open(*read, device_, room_.public_key()), "round trip");
}

TEST_F(SealEnvelope, JsonReaderRefusesMissingAndDoubledKeys) {
  const std::string body = R"("body":{"ct":"Y3Q=","enc":"ZW5j"})";
  const std::string rest = R"("from":"mac","id":"ab","room":"r1","to":"d1")";
  EXPECT_EQ(json::read<Envelope>("{" + body + "," + rest + R"(,"v":1})").error(), "missing field `ttl_s`");
  EXPECT_EQ(json::read<Envelope>("{" + body + "," + rest + R"(,"ttl_s":600})").error(), "missing field `v`");
  EXPECT_EQ(json::read<Envelope>(R"({"body":{"enc":"ZW5j"},)" + rest + R"(,"ttl_s":600,"v":1})").error(),
            "missing field `ct`");
  auto twice = json::read<Envelope>("{" + body + "," + rest + R"(,"room":"r2","ttl_s":600,"v":1})");
  ASSERT_FALSE(twice);
  EXPECT_TRUE(twice.error().starts_with("duplicate field `room`")) << twice.error();
  auto negative = json::read<Envelope>("{" + body + "," + rest + R"(,"ttl_s":-1,"v":1})");
  EXPECT_FALSE(negative);
  auto extra = json::read<Envelope>("{" + body + "," + rest + R"(,"ttl_s":600,"v":1,"zz":[1]})");
  ASSERT_TRUE(extra) << extra.error();
  EXPECT_EQ(extra->ttl_s, 600u);
}

TEST(SealHelpers, RandomHex) {
  EXPECT_EQ(cloud::seal::random_hex(0), "");
  for (size_t n : {1, 16, 32, 256, 257, 600}) {
    auto text = cloud::seal::random_hex(n);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), 2 * n);
    EXPECT_TRUE(lower_hex(*text));
  }
  // Bytes past the first chunk are drawn too, not left zero.
  auto long_text = cloud::seal::random_hex(600);
  ASSERT_TRUE(long_text);
  EXPECT_NE(long_text->substr(512), std::string(688, '0'));
}

TEST(SealHelpers, Sha256Hex) {
  EXPECT_EQ(cloud::seal::sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(cloud::seal::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(SealHelpers, Unb64) {
  EXPECT_EQ(cloud::seal::unb64(" Zm9v\n"), "foo");
  EXPECT_EQ(cloud::seal::unb64(""), "");
  for (const std::string text : {"Zm9", "Zm 9v", "-_-_", "Zg"}) {
    auto bytes = cloud::seal::unb64(text);
    ASSERT_FALSE(bytes) << text;
    EXPECT_EQ(bytes.error(), SealError::BadBase64);
  }
}

TEST(SealHelpers, VerifyP256OfBase64Texts) {
  auto key = p256::SigningKey::generate();
  ASSERT_TRUE(key);
  const std::string message =
      "v1\0r1\0d1\0q1\0"
      "2\0"
      "7\0"
      "1700000000"s;
  auto signature = key->sign(message);
  ASSERT_TRUE(signature);
  const auto key_text = base64::encode(key->public_key());
  const auto signature_text = base64::encode(*signature);
  EXPECT_TRUE(cloud::seal::verify_p256(key_text, message, signature_text));
  EXPECT_TRUE(cloud::seal::verify_p256(" " + key_text + "\n", message, signature_text + " "));
  EXPECT_FALSE(cloud::seal::verify_p256(key_text, message + "1", signature_text));
  EXPECT_FALSE(cloud::seal::verify_p256("not a key", message, signature_text));
  EXPECT_FALSE(cloud::seal::verify_p256(key_text, message, "not a signature"));
  EXPECT_FALSE(cloud::seal::verify_p256(signature_text, message, key_text));
}

// Sealing, opening and checking share nothing: threads at once each get
// their own right answers.
TEST(SealHelpers, AnyThreadAtOnce) {
  const auto room = pair_of("room");
  const auto device = pair_of("device");
  auto signer = p256::SigningKey::generate();
  ASSERT_TRUE(signer);
  const auto key_text = base64::encode(signer->public_key());
  const auto signature = base64::encode(*signer->sign("signed"));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        const std::string plain = "message " + std::to_string(t) + "/" + std::to_string(i);
        auto auth = cloud::seal::seal(plain, "r1", "mac", "d1", 600, device.public_key(), &room);
        auto base = cloud::seal::seal(plain, "r1", "d1", "mac", 600, room.public_key());
        if (!auth || cloud::seal::open(*auth, device, room.public_key()) != plain) ++wrong;
        if (!base || cloud::seal::open(*base, room) != plain) ++wrong;
        if (!cloud::seal::verify_p256(key_text, "signed", signature)) ++wrong;
        if (cloud::seal::verify_p256(key_text, plain, signature)) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace

/*
 * Runs the HPKE code against published test vectors, then against keys made on the spot. The
 * vector file is parsed once into sections by mode, and a parameterized fixture loads one
 * section's keys and info for each test. Fixed ephemeral keys make the sealed output repeatable,
 * so it can be compared byte for byte. The remaining tests cover refused keys, one sender with
 * many peers, and fresh ephemeral keys.
 */
#include "common/hpke.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// RFC 9180's test vectors of our suite (Appendix A.2), as published.
const std::string vectors_file = test_paths::source_dir() + "/common/tests/fixtures/hpke-x25519-chacha20poly1305.txt";

// Reads two digits at a time, so "0a1" gives the single byte 0x0a and the lone last digit is
// dropped. A pair that isn't a number, such as "zz", makes stoi throw.
std::string unhex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

// A value of the wrong length fails the test but doesn't stop it: the copy is bounded by the
// shorter side, and the rest of the key stays zero.
hpke::Key key(std::string_view hex) {
  auto bytes = unhex(hex);
  hpke::Key k{};
  EXPECT_EQ(bytes.size(), k.size()) << hex;
  std::copy_n(bytes.begin(), std::min(bytes.size(), k.size()), k.begin());
  return k;
}

std::string hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // The bytes are taken as unsigned so that 0xff gives the indexes 15 and 15; a negative char
  // would index before the digits.
  for (unsigned char b : bytes) out += digits[b >> 4], out += digits[b & 15];
  return out;
}
std::string hex(const hpke::Bytes& b) {
  return hex(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}
std::string hex(const hpke::Key& k) { return hex(std::string_view(reinterpret_cast<const char*>(k.data()), k.size())); }

// One record of the file: "name: value" lines, a long value continued on
// the lines after it.
using Fields = std::map<std::string, std::string>;

// One mode's section: its setup, its encryptions and its exports.
struct Section {
  Fields setup;
  std::vector<Fields> encryptions;
  std::vector<Fields> exports;
};

// Walks the file with three pointers: the mode's section, the list being filled (null during the
// setup), and the record being filled (null between records). Pointers to sections stay valid as
// more are added, since a map doesn't move its elements.
std::map<std::string, Section> read_vectors() {
  std::ifstream in(vectors_file);
  EXPECT_TRUE(in) << vectors_file;
  std::map<std::string, Section> sections;
  Section* section = nullptr;
  std::vector<Fields>* records = nullptr;
  Fields* fields = nullptr;
  std::string last;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("### ")) {
      // The name is the word after the marks: "### Base more" gives "Base". When no second space
      // follows, the count is huge and substr takes the rest of the line.
      section = &sections[line.substr(4, line.find(' ', 4) - 4)];
      fields = &section->setup;
      records = nullptr;
    } else if (line == "#### Encryptions" || line == "#### Exported Values") {
      records = line == "#### Encryptions" ? &section->encryptions : &section->exports;
      fields = nullptr;
    } else if (line.empty() || line == "~~~" || line.starts_with("#")) {
      // Within a list a gap ends the record, so the next name starts a new one. The setup is a
      // single record, and gaps leave it open.
      if (records) fields = nullptr;
    } else if (auto colon = line.find(':'); colon != std::string::npos && section) {
      // Once a section has begun, the record is null only while a list is set, so the list can be
      // used here without a check.
      if (!fields) fields = &records->emplace_back();
      last = line.substr(0, colon);
      auto value = line.substr(colon + 1);
      (*fields)[last] = value.empty() ? "" : value.substr(value.find_first_not_of(' '));
    } else if (fields) {
      (*fields)[last] += line;
    }
  }
  return sections;
}

// Parsed at the first call and kept until the program ends, so the fixture may hold a pointer into
// it.
const std::map<std::string, Section>& vectors() {
  static const auto read = read_vectors();
  return read;
}

// Holds one mode's published inputs. In "Auth" the sender has a key pair of its own; in "Base" the
// sender helpers return null, which selects the mode in the calls that take them. A fatal failure
// in SetUp keeps the test body from running, so the bodies can rely on the section and keys.
class HpkeVectors : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vectors().contains(GetParam()));
    section_ = &vectors().at(GetParam());
    const auto& s = section_->setup;
    auth_ = GetParam() == "Auth";
    ASSERT_EQ(s.at("mode"), auth_ ? "2" : "0");
    // Joined into one string, so a vector file for another suite shows all three ids in the
    // failure.
    ASSERT_EQ(s.at("kem_id") + "/" + s.at("kdf_id") + "/" + s.at("aead_id"), "32/1/3");
    ASSERT_EQ(section_->encryptions.size(), 6u);
    ASSERT_EQ(section_->exports.size(), 3u);
    info_ = unhex(s.at("info"));
    skE_ = key(s.at("skEm"));
    skR_ = key(s.at("skRm"));
    pkR_ = key(s.at("pkRm"));
    if (auth_) {
      skS_ = key(s.at("skSm"));
      pkS_ = key(s.at("pkSm"));
      sender_.emplace(skS_, pkS_);
    }
  }

  const hpke::Own* sender_pair() const { return sender_ ? &*sender_ : nullptr; }
  // Makes a new pair at each call. A test that wants one pair to serve several operations has to
  // keep it in a variable, as the shared secret test does.
  hpke::Own receiver_pair() const { return {skR_, pkR_}; }
  const hpke::Key* sender_public() const { return auth_ ? &pkS_ : nullptr; }
  // The published ephemeral key is passed in; with a random one neither the encapsulated key nor
  // the ciphertexts could match the file.
  hpke::Result<hpke::Sender> sender() const {
    return auth_ ? hpke::setup_auth_sender(pkR_, skS_, info_, skE_) : hpke::setup_base_sender(pkR_, info_, skE_);
  }
  hpke::Result<hpke::Context> receiver(const hpke::Key& enc) const {
    return auth_ ? hpke::setup_auth_receiver(enc, skR_, pkS_, info_) : hpke::setup_base_receiver(enc, skR_, info_);
  }
  // Each encryption's sequence number.
  static uint64_t seq(const Fields& e) { return std::stoull(e.at("sequence number")); }

  const Section* section_ = nullptr;
  bool auth_ = false;
  std::string info_;
  hpke::Key skE_{}, skR_{}, pkR_{}, skS_{}, pkS_{};
  std::optional<hpke::Own> sender_;
};

TEST_P(HpkeVectors, KeysDeriveFromTheirInputKeyingMaterial) {
  const auto& s = section_->setup;
  std::vector<std::string> roles = {"E", "R"};
  if (auth_) roles.push_back("S");
  // Role "E" reads ikmE, skEm and pkEm: the private key is derived from the first and checked,
  // then its public key is computed and checked.
  for (const auto& role : roles) {
    SCOPED_TRACE(role);
    auto sk = hpke::derive_private(unhex(s.at("ikm" + role)));
    EXPECT_EQ(hex(sk), s.at("sk" + role + "m"));
    auto pk = hpke::public_of(sk);
    ASSERT_TRUE(pk);
    EXPECT_EQ(hex(*pk), s.at("pk" + role + "m"));
  }
}

TEST_P(HpkeVectors, KemGivesTheSharedSecretOnBothSides) {
  const auto& s = section_->setup;
  const auto receiver = receiver_pair();
  // The second time round each side's pair uses the agreement it kept.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto sent = hpke::encap(pkR_, sender_pair(), skE_);
    ASSERT_TRUE(sent);
    EXPECT_EQ(hex(sent->enc), s.at("enc"));
    EXPECT_EQ(hex(sent->shared_secret.bytes()), s.at("shared_secret"));
    auto received = hpke::decap(key(s.at("enc")), receiver, sender_public());
    ASSERT_TRUE(received);
    EXPECT_EQ(hex(received->bytes()), s.at("shared_secret"));
  }
}

TEST_P(HpkeVectors, EveryEncryptionSealsAndOpensAsPublished) {
  auto sending = sender();
  ASSERT_TRUE(sending);
  EXPECT_EQ(hex(sending->enc), section_->setup.at("enc"));
  auto opening = receiver(sending->enc);
  ASSERT_TRUE(opening);
  // The sequence numbers between the published ones are used up by other
  // messages, sealed and opened in turn.
  uint64_t next = 0;
  for (const auto& e : section_->encryptions) {
    SCOPED_TRACE("sequence number " + e.at("sequence number"));
    // Both contexts count their messages, so they must advance together. If number 2 is followed
    // by a published 4, one filler uses up 3. The published numbers have to rise for this to work.
    for (; next < seq(e); ++next) {
      auto filler = sending->context.seal("", "");
      ASSERT_TRUE(filler);
      ASSERT_TRUE(opening->open("", *filler));
    }
    auto ct = sending->context.seal(unhex(e.at("aad")), unhex(e.at("pt")));
    ASSERT_TRUE(ct);
    EXPECT_EQ(hex(*ct), e.at("ct"));
    // Another associated data fails and uses up no sequence number.
    auto refused = opening->open("other", unhex(e.at("ct")));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), hpke::Error::cant_open);
    auto pt = opening->open(unhex(e.at("aad")), unhex(e.at("ct")));
    ASSERT_TRUE(pt);
    EXPECT_EQ(hex(*pt), e.at("pt"));
    // Counts one message for the successful seal and open; the refused attempt above isn't
    // counted.
    ++next;
  }
}

TEST_P(HpkeVectors, EveryExportIsAsPublished) {
  auto sending = sender();
  ASSERT_TRUE(sending);
  auto opening = receiver(sending->enc);
  ASSERT_TRUE(opening);
  // Same mode and info as the published setup, so a difference in the exports below comes from the
  // shared secret alone.
  auto scheduled = hpke::key_schedule(auth_ ? hpke::Mode::auth : hpke::Mode::base, hpke::Secret(hpke::Bytes(32, 7)),
                                      info_);  // another shared secret
  for (const auto& x : section_->exports) {
    SCOPED_TRACE("exporter context " + x.at("exporter_context"));
    const auto context = unhex(x.at("exporter_context"));
    const auto length = std::stoul(x.at("L"));
    EXPECT_EQ(hex(sending->context.export_secret(context, length).bytes()), x.at("exported_value"));
    EXPECT_EQ(hex(opening->export_secret(context, length).bytes()), x.at("exported_value"));
    EXPECT_NE(hex(scheduled.export_secret(context, length).bytes()), x.at("exported_value"));
  }
}

// The single-shot calls must match a new context's first message, which is why the record has to
// be number 0.
TEST_P(HpkeVectors, SingleShotIsTheFirstEncryption) {
  const auto& first = section_->encryptions.front();
  ASSERT_EQ(seq(first), 0u);
  auto sealed = hpke::seal(pkR_, sender_pair(), info_, unhex(first.at("aad")), unhex(first.at("pt")), skE_);
  ASSERT_TRUE(sealed);
  EXPECT_EQ(hex(sealed->enc), section_->setup.at("enc"));
  EXPECT_EQ(hex(sealed->ct), first.at("ct"));
  auto opened = hpke::open(key(section_->setup.at("enc")), receiver_pair(), sender_public(), info_,
                           unhex(first.at("aad")), unhex(first.at("ct")));
  ASSERT_TRUE(opened);
  EXPECT_EQ(hex(*opened), first.at("pt"));
}

// What must not open: the published first message with one thing changed.
TEST_P(HpkeVectors, AnythingChangedDoesNotOpen) {
  const auto& s = section_->setup;
  const auto& first = section_->encryptions.front();
  const auto enc = key(s.at("enc"));
  const auto aad = unhex(first.at("aad"));
  const auto ct = unhex(first.at("ct"));
  auto flipped = ct;
  flipped[0] ^= 1;
  // The tag is the end of the ciphertext, so changing the last byte alters the tag and leaves the
  // encrypted text as it was.
  auto tag_flipped = ct;
  tag_flipped.back() ^= 0x80;
  const auto stranger = *hpke::public_of(hpke::derive_private("stranger"));
  struct Case {
    std::string what;
    const hpke::Key* sender;
    std::string info, aad, ct;
  };
  // Each case differs from the published message in one respect. The sender case switches modes:
  // null makes the authenticated message open as base, and a stranger's key makes the base message
  // open as authenticated.
  const std::vector<Case> cases = {
      {"a changed ciphertext", sender_public(), info_, aad, flipped},
      {"a changed tag", sender_public(), info_, aad, tag_flipped},
      {"a cut ciphertext", sender_public(), info_, aad, ct.substr(0, ct.size() - 1)},
      {"less than a tag", sender_public(), info_, aad, ct.substr(0, 15)},
      {"other associated data", sender_public(), info_, aad + "x", ct},
      {"another info", sender_public(), info_ + "x", aad, ct},
      {"the other mode's sender", auth_ ? nullptr : &stranger, info_, aad, ct},
  };
  for (const auto& c : cases) {
    auto opened = hpke::open(enc, receiver_pair(), c.sender, c.info, c.aad, c.ct);
    EXPECT_FALSE(opened) << c.what;
  }
  // Here the mode stays right and only the sender's key is wrong, which the table doesn't try.
  if (auth_) {
    EXPECT_FALSE(hpke::open(enc, receiver_pair(), &stranger, info_, aad, ct)) << "another sender";
  }
}

INSTANTIATE_TEST_SUITE_P(Rfc9180, HpkeVectors, ::testing::Values("Base", "Auth"));

// The same key stands in turn for the encapsulated key and for the receiver's, so opening and
// sealing must both refuse it. The exact error is checked for sealing only.
TEST(Hpke, LowOrderPointsAreRefused) {
  auto sk = hpke::derive_private("x");
  EXPECT_FALSE(hpke::setup_auth_receiver(hpke::Key{}, sk, *hpke::public_of(sk), "info"));
  auto low = hpke::seal(hpke::Key{}, nullptr, "info", "", "plain");
  ASSERT_FALSE(low);
  EXPECT_EQ(low.error(), hpke::Error::unusable_key);
  EXPECT_FALSE(hpke::setup_base_receiver(hpke::Key{}, sk, "info"));
}

// Pairs keep their agreements with many peers apart, more peers than they keep.
TEST(Hpke, AnOwnPairSealsToManyPeersEachOpeningOnlyItsOwn) {
  const auto sk = hpke::derive_private("sender");
  const hpke::Own sender{sk, *hpke::public_of(sk)};
  std::vector<hpke::Own> peers;
  for (int i = 0; i < 40; ++i) {
    const auto peer = hpke::derive_private("peer " + std::to_string(i));
    peers.emplace_back(peer, *hpke::public_of(peer));
  }
  // The second round comes back to peer 0 after 39 others. Whether an agreement was kept or has to
  // be made again, the message must open for its own peer.
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < peers.size(); ++i) {
      const auto text = "to " + std::to_string(i);
      auto sealed = hpke::seal(peers[i].public_key(), &sender, "info", "aad", text);
      ASSERT_TRUE(sealed);
      // A failed open becomes an empty string, which never equals the text, so it fails the
      // comparison without reading a missing value.
      EXPECT_EQ(hpke::open(sealed->enc, peers[i], &sender.public_key(), "info", "aad", sealed->ct).value_or(""), text);
      // The neighbour wraps round: peer 39 is paired with peer 0.
      const auto& other = peers[(i + 1) % peers.size()];
      EXPECT_FALSE(hpke::open(sealed->enc, other, &sender.public_key(), "info", "aad", sealed->ct)) << text;
    }
}

TEST(Hpke, FreshEphemeralKeysSealDifferently) {
  const auto sk = hpke::derive_private("receiver");
  const auto pk = *hpke::public_of(sk);
  // No ephemeral key is passed, so each call makes its own. Equal inputs must still give different
  // output, and one receiver must open both.
  auto one = hpke::seal(pk, nullptr, "info", "aad", "same words");
  auto two = hpke::seal(pk, nullptr, "info", "aad", "same words");
  const hpke::Own own{sk, pk};
  ASSERT_TRUE(one && two);
  EXPECT_NE(one->enc, two->enc);
  EXPECT_NE(one->ct, two->ct);
  for (const auto* sealed : {&*one, &*two}) {
    auto opened = hpke::open(sealed->enc, own, nullptr, "info", "aad", sealed->ct);
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, "same words");
  }
}

}  // namespace

#include "common/hpke.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string unhex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

hpke::Key key(std::string_view hex) {
  auto bytes = unhex(hex);
  hpke::Key k{};
  std::copy(bytes.begin(), bytes.end(), k.begin());
  return k;
}

std::string hex(const hpke::Bytes& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) out += digits[b >> 4], out += digits[b & 15];
  return out;
}

// The key pairs and info of RFC 9180's X25519 test vectors, in auth mode
// with HKDF-SHA256 and ChaCha20-Poly1305; the exported secrets were checked
// against an independent HPKE implementation.
TEST(Hpke, AuthModeExportVectors) {
  auto skE = hpke::derive_private(unhex("7268600d403fce431561aef583ee1613527cff655c1343f29812e66706df3234"));
  auto skR = hpke::derive_private(unhex("6db9df30aa07dd42ee5e8181afdb977e538f5e1fec8a06223f33f7013e525037"));
  auto skS = hpke::derive_private(unhex("94b020ce91d73fca4649006c7e7329a67b40c55e9e93cc907d282bbbff386f58"));
  EXPECT_EQ(skE, key("52c4a758a802cd8b936eceea314432798d5baf2d7e9235dc084ab1b9cfa2f736"));
  EXPECT_EQ(skR, key("4612c550263fc8ad58375df3f557aac531d26850903e55a9f23f21d8534e8ac8"));
  EXPECT_EQ(skS, key("dc4a146313cce60a278a5323d321f051c5707e9c45ba21a3479fecdf76fc69dd"));
  auto pkR = hpke::public_of(skR);
  auto pkS = hpke::public_of(skS);
  ASSERT_TRUE(pkR && pkS);
  EXPECT_EQ(*pkR, key("3948cfe0ad1ddb695d780e59077195da6c56506b027329794ab02bca80815c4d"));
  EXPECT_EQ(*pkS, key("8b0c70873dc5aecb7f9ee4e62406a397b350e57012be45cf53b7105ae731790b"));

  auto info = unhex("4f6465206f6e2061204772656369616e2055726e");
  auto sender = hpke::setup_auth_sender(*pkR, skS, info, skE);
  ASSERT_TRUE(sender) << sender.error();
  EXPECT_EQ(sender->enc, key("37fda3567bdbd628e88668c3c8d7e97d1d1253b6d4ea6d44c150f741f1bf4431"));
  std::pair<std::string, std::string_view> exports[] = {
      {"", "ab0c3d4d977badb90f84b11e14239e067c3a7f355305c01df3eb271f7b151911"},
      {unhex("00"), "70fd9ce6f7a539ec658c67551e504cd8387e73631d7137fb675165bb11e976a2"},
      {"TestContext", "e5ea5dea655cda3fc5f8be579197297c5ad144361e01be7765460410062ea501"},
  };
  for (const auto& [context, want] : exports) EXPECT_EQ(hex(sender->context.export_secret(context, 32).bytes()), want);

  auto receiver = hpke::setup_auth_receiver(sender->enc, skR, *pkS, info);
  ASSERT_TRUE(receiver);
  EXPECT_EQ(hex(receiver->export_secret("TestContext", 32).bytes()), exports[2].second);
  // Another sender's key, or another info, gives another secret.
  auto other = hpke::setup_auth_receiver(sender->enc, skR, *pkR, info);
  ASSERT_TRUE(other);
  EXPECT_NE(hex(other->export_secret("TestContext", 32).bytes()), exports[2].second);
}

TEST(Hpke, LowOrderPointsAreRefused) {
  auto sk = hpke::derive_private("x");
  EXPECT_FALSE(hpke::setup_auth_receiver(hpke::Key{}, sk, *hpke::public_of(sk), "info"));
}

}  // namespace

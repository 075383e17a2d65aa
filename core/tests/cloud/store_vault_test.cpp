/*
 * Checks the vault, a small JSON text with a key and perhaps a link to a machine, and the stores
 * that keep it. The first tests go between Vault and text and settle which texts are read. The
 * later ones put vaults through KeychainVault, over keychains held in memory, kept in files or
 * made to fail, and through MemoryVault. Loads give an error, none or a vault, and the tests hold
 * those three apart. The last tests cover how the environment picks the store and its service
 * name, and when a kept vault is read again.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/env/env.h"
#include "cloud/store/store.h"
#include "support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using cloud::store::KeychainVault;
using cloud::store::MachineLink;
using cloud::store::MemoryVault;
using cloud::store::Vault;

constexpr const char* kVaultKey = "AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA=";

// The values go in by position: room, host_key, relay, device_id, device_token, seq, host_seq.
// Five of them are strings, so swapping two still compiles and shows only in the comparison with
// kLinkText.
MachineLink link() {
  return {"0123456789abcdef0123456789abcdef",
          "ZWZnaGlqa2xtbm9wcXJzdHV2d3h5ent8fX5/gIGCg4Q=",
          "https://relay.test",
          "dddddddddddddddddddddddddddddddd",
          "token",
          UINT64_MAX,
          41};
}

// The same link as `link()` gives, written as compact JSON. The two have to change together,
// because WrittenCompactInItsKeyOrder compares the one with the other.
const std::string kLinkText =
    R"({"room":"0123456789abcdef0123456789abcdef","host_key":"ZWZnaGlqa2xtbm9wcXJzdHV2d3h5ent8fX5/gIGCg4Q=",)"
    R"("relay":"https://relay.test","device_id":"dddddddddddddddddddddddddddddddd","device_token":"token",)"
    R"("seq":18446744073709551615,"host_seq":41})";

// A vault without a link still writes "machine":null, so the text has its three keys either way.
// Equality after from_text covers both forms, with and without a link.
TEST(CloudVault, WrittenCompactInItsKeyOrder) {
  Vault alone{1, kVaultKey, std::nullopt};
  EXPECT_EQ(alone.text(), std::string(R"({"v":1,"key":")") + kVaultKey + R"(","machine":null})");
  Vault paired{1, kVaultKey, link()};
  EXPECT_EQ(paired.text(), std::string(R"({"v":1,"key":")") + kVaultKey + R"(","machine":)" + kLinkText + "}");
  EXPECT_EQ(Vault::from_text(paired.text()), paired);
  EXPECT_EQ(Vault::from_text(alone.text()), alone);
}

// Key order is free, unknown keys are passed over and a missing machine counts as null. A missing
// or repeated key, a wrong type, an array or text after the object makes the whole vault
// unreadable.
TEST(CloudVault, ReadingRules) {
  // A ready fragment without commas, so that a case can place it first, last or twice.
  const std::string key = std::string(R"("key":")") + kVaultKey + R"(")";
  // `linked` is looked at only when the text loads. For the version, 7 is taken but -1 is not: the
  // value isn't compared with anything, yet it has to fit an unsigned number.
  struct Case {
    std::string text;
    bool loads;
    bool linked;
  } cases[] = {
      {R"({"v":1,)" + key + R"(,"machine":null})", true, false},
      {R"({"v":1,)" + key + "}", true, false},
      {R"({"v":1,)" + key + R"(,"machine":)" + kLinkText + "}", true, true},
      {R"({"machine":null,"later":[1],)" + key + R"(,"v":7})", true, false},  // the version isn't checked
      {R"({"v":1,"machine":null})", false, false},
      {R"({)" + key + "}", false, false},
      {R"({"v":1,)" + key + "," + key + "}", false, false},
      {R"({"v":-1,)" + key + "}", false, false},
      {R"({"v":1,"key":null})", false, false},
      {R"({"v":1,)" + key + R"(,"machine":"none"})", false, false},
      {"[1,\"" + std::string(kVaultKey) + "\",null]", false, false},
      {"", false, false},
      {R"({"v":1,)" + key + "} x", false, false},
  };
  for (const auto& c : cases) {
    auto vault = Vault::from_text(c.text);
    ASSERT_EQ(vault.has_value(), c.loads) << c.text;
    if (vault) {
      EXPECT_EQ(vault->machine.has_value(), c.linked) << c.text;
    }
  }
}

// A link that lacks one key is not taken for "no link": from_text gives nothing at all, rather
// than a vault that seems never to have been paired.
TEST(CloudVault, ALinkMissingAnyKeyMakesTheVaultUnreadable) {
  for (const char* gone : {"room", "host_key", "relay", "device_id", "device_token", "seq", "host_seq"}) {
    // nlohmann::json sorts its keys, so the dumped link has another order than kLinkText. That
    // does no harm, as reading doesn't depend on order, and the key taken out is what makes it
    // fail.
    auto machine = nlohmann::json::parse(kLinkText);
    machine.erase(gone);
    std::string text = std::string(R"({"v":1,"key":")") + kVaultKey + R"(","machine":)" + machine.dump() + "}";
    EXPECT_FALSE(Vault::from_text(text)) << gone;
  }
}

// Two fresh vaults must not share a key, and the 44 characters are 32 bytes in base64. key_pair()
// has to accept what fresh() made.
TEST(CloudVault, FreshHasANewKeyAndNoLink) {
  auto a = Vault::fresh();
  auto b = Vault::fresh();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->v, 1u);
  EXPECT_EQ(a->key.size(), 44u);
  EXPECT_FALSE(a->machine);
  EXPECT_NE(a->key, b->key);
  EXPECT_TRUE(a->key_pair());
}

// A keychain that fails as a locked or broken one would.
class BrokenKeychain final : public secret_store::Store {
 public:
  // An error and not an empty optional, since an empty optional is how a keychain says that the
  // item isn't there.
  std::expected<std::optional<std::string>, std::string> get(std::string_view, std::string_view) override {
    return std::unexpected(std::string("the keychain is locked"));
  }
  std::expected<void, std::string> set(std::string_view, std::string_view, std::string_view) override {
    return std::unexpected(std::string("the keychain is locked"));
  }
  std::expected<void, std::string> remove(std::string_view, std::string_view) override {
    return std::unexpected(std::string("the keychain is locked"));
  }
  // The return type has no room for an error, so an empty list is all a broken keychain can give
  // here.
  std::vector<std::string> accounts(std::string_view) override { return {}; }
};

TEST(CloudVaultStore, KeychainItemHoldsTheVaultText) {
  auto keychain = std::make_unique<secret_store::MemoryStore>();
  // Taken before the move. Moving a unique_ptr hands over the same object, so the pointer stays
  // good while `store` lives and lets the test look at the raw item.
  auto* items = keychain.get();
  KeychainVault store(std::move(keychain), "vorn.cloud");
  auto empty = store.load();
  ASSERT_TRUE(empty);
  EXPECT_FALSE(*empty) << "no item is no vault, and no failure";
  EXPECT_TRUE(store.forget()) << "forgetting what isn't there";

  Vault vault{1, kVaultKey, link()};
  ASSERT_TRUE(store.save(vault));
  // The item lies under the service given to the constructor and the fixed account name "machine".
  // Its content is exactly Vault::text(), with nothing wrapped around it.
  EXPECT_EQ(items->get("vorn.cloud", "machine").value(), vault.text());
  auto loaded = store.load();
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ(**loaded, vault);

  // Well-formed JSON, but its link has a room and nothing else. By the reading rules that is no
  // vault, and the store reports none, not a failure.
  ASSERT_TRUE(items->set("vorn.cloud", "machine", R"({"v":1,"key":"k","machine":{"room":"r"}})"));
  auto foreign = store.load();
  ASSERT_TRUE(foreign) << "an item that isn't a vault reads as none";
  EXPECT_FALSE(*foreign);

  ASSERT_TRUE(store.forget());
  EXPECT_FALSE(items->get("vorn.cloud", "machine").value());
}

// Were a locked keychain read as "no vault", a caller could make a fresh one in place of the vault
// that is still there. The keychain's own text is handed on unchanged.
TEST(CloudVaultStore, KeychainFailuresAreReportedNotTakenForAbsence) {
  KeychainVault store(std::make_unique<BrokenKeychain>(), "vorn.cloud");
  auto loaded = store.load();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), "the keychain is locked");
  EXPECT_FALSE(store.save(Vault{1, kVaultKey, std::nullopt}));
  EXPECT_FALSE(store.forget());
}

TEST(CloudVaultStore, MemoryVaultKeepsACopy) {
  MemoryVault store;
  EXPECT_FALSE(store.load().value());
  Vault vault{1, kVaultKey, link()};
  ASSERT_TRUE(store.save(vault));
  // Changed after the save. The store must still give UINT64_MAX, which it couldn't if it had kept
  // a reference to the caller's vault.
  vault.machine->seq = 2;
  EXPECT_EQ(store.load().value()->machine->seq, UINT64_MAX);
  ASSERT_TRUE(store.forget());
  EXPECT_FALSE(store.load().value());
  // Forgetting a second time succeeds, the same as for the keychain store.
  EXPECT_TRUE(store.forget());
}

// The profile is added after a dot, so each profile has an item of its own. A name that isn't
// accepted, such as "Not-valid", gives the plain service and no error.
TEST(CloudVaultStore, KeychainServiceCarriesTheProfile) {
  EXPECT_EQ(cloud::store::keychain_service(env::Fixed{}), "vorn.cloud");
  EXPECT_EQ(cloud::store::keychain_service(env::Fixed{{"VORN_PROFILE", "work"}}), "vorn.cloud.work");
  EXPECT_EQ(cloud::store::keychain_service(env::Fixed{{"VORN_PROFILE", "Not-valid"}}), "vorn.cloud");
}

// The comparison is exact: other case, a trailing space, an empty value and no value at all lead
// to the keychain.
TEST(CloudVaultStore, MemoryOnlyForExactlyMemory) {
  snapshot_test::TempDir dir;
  auto data = dir.path().string();
  struct Case {
    std::optional<std::string> value;
    bool memory;
  } cases[] = {
      {"memory", true}, {"Memory", false}, {"memory ", false}, {"", false}, {std::nullopt, false},
  };
  for (const auto& c : cases) {
    // The data folder points into the temporary folder, so the keychain stores made here don't
    // touch the user's own data.
    env::Fixed given{{"XDG_DATA_HOME", data}};
    // Set only when the case has a value, which keeps "unset" and "set but empty" as two separate
    // cases.
    if (c.value) given.set("VORN_CLOUD_STORE", *c.value);
    auto store = cloud::store::vault_store(given);
    EXPECT_EQ(dynamic_cast<MemoryVault*>(store.get()) != nullptr, c.memory) << c.value.value_or("(unset)");
    EXPECT_EQ(dynamic_cast<KeychainVault*>(store.get()) != nullptr, !c.memory);
  }
}

TEST(CloudVaultStore, MemoryStoresShareNothingAndKeychainStoresOneItem) {
  snapshot_test::TempDir dir;
  env::Fixed memory{{"XDG_DATA_HOME", dir.path().string()}, {"VORN_CLOUD_STORE", "memory"}};
  auto first = cloud::store::vault_store(memory);
  ASSERT_TRUE(first->save(Vault{1, kVaultKey, link()}));
  // The same environment, but a new store object. It finds nothing, so a memory vault lives
  // exactly as long as its store.
  EXPECT_FALSE(cloud::store::vault_store(memory)->load().value());
  EXPECT_FALSE(fs::exists(dir / "vorn-keychain")) << "nothing reaches the keychain";

  env::Fixed keychain{{"XDG_DATA_HOME", dir.path().string()}, {"VORN_PROFILE", "work"}};
  // This store is gone at the end of the statement, so the load further down can get the vault
  // only from the file.
  ASSERT_TRUE(cloud::store::vault_store(keychain)->save(Vault{1, kVaultKey, link()}));
  // The path is made of the data folder, "vorn-keychain", the service and the account. With the
  // profile "work" the service is vorn.cloud.work.
  auto item = dir / "vorn-keychain/vorn.cloud.work/machine";
  EXPECT_EQ(snapshot_test::mode_of(item), 0600u);
  auto loaded = cloud::store::vault_store(keychain)->load();
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ((*loaded)->machine, link());
}

// A file keychain that counts its reads of an item.
class CountedKeychain final : public secret_store::Store {
 public:
  explicit CountedKeychain(std::filesystem::path root) : files_(std::move(root)) {}
  std::expected<std::optional<std::string>, std::string> get(std::string_view service,
                                                             std::string_view account) override {
    // Counts calls, whether or not an item is found. `stamp` isn't counted, because asking for it
    // is the cheap check meant to spare a read.
    ++reads;
    return files_.get(service, account);
  }
  std::expected<void, std::string> set(std::string_view service, std::string_view account,
                                       std::string_view secret) override {
    return files_.set(service, account, secret);
  }
  std::expected<void, std::string> remove(std::string_view service, std::string_view account) override {
    return files_.remove(service, account);
  }
  std::vector<std::string> accounts(std::string_view service) override { return files_.accounts(service); }
  // Handed on so that the store sees the stamp of the real file. The base class has a version of
  // its own, as BrokenKeychain compiles without one, and that one knows nothing of these files.
  std::optional<secret_store::Stamp> stamp(std::string_view service, std::string_view account) override {
    return files_.stamp(service, account);
  }
  int reads = 0;

 private:
  secret_store::FileStore files_;
};

// A vault that was read is kept together with the item's stamp and given again while the stamp
// stands. Three loads cost one read, and a write by the other store brings the count to two.
TEST(CloudVaultStore, KeychainItemIsReadAgainOnlyOnceItChanged) {
  snapshot_test::TempDir dir;
  auto keychain = std::make_unique<CountedKeychain>(dir / "vorn-keychain");
  auto* counted = keychain.get();
  KeychainVault store(std::move(keychain), "vorn.cloud");
  // Another process writes the same item through a keychain of its own.
  KeychainVault other(std::make_unique<secret_store::FileStore>(dir / "vorn-keychain"), "vorn.cloud");

  Vault vault{1, kVaultKey, link()};
  ASSERT_TRUE(other.save(vault));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(store.load().value(), vault);
  EXPECT_EQ(counted->reads, 1) << "an item standing still is read once";

  // The same length, written within the same second: still seen.
  vault.machine->host_seq = 42;
  // host_seq went from 41 to 42, so the text keeps its length. A stamp made of size and whole
  // seconds would miss this change and the old vault would be given again.
  ASSERT_TRUE(other.save(vault));
  EXPECT_EQ(store.load().value(), vault);
  EXPECT_EQ(counted->reads, 2);

  // The store's own save must replace what it kept from the load before, or it would go on giving
  // the linked vault.
  ASSERT_TRUE(store.save(Vault{1, kVaultKey, std::nullopt}));
  // The extra parentheses keep the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ(store.load().value(), (Vault{1, kVaultKey, std::nullopt})) << "its own save is read back";

  ASSERT_TRUE(other.forget());
  EXPECT_EQ(store.load().value(), std::nullopt) << "an item gone is no vault";
  // Written again after it was gone: the "no vault" of the load before must not be kept either.
  ASSERT_TRUE(other.save(vault));
  EXPECT_EQ(store.load().value(), vault);
}

}  // namespace

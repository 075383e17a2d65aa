/*
 * Writes, reads and deletes secrets through a KeychainStore kept in a temporary folder, both as
 * raw bytes and as the JSON that RelaySecrets saves and loads. The fixture hands the folder over
 * as XDG_DATA_HOME, so one case can look at the item files themselves. A read answers in two
 * layers, a result that may hold an error around an optional that is empty when there is no item,
 * hence the comparisons of value() with std::nullopt.
 */
#include "vornshared/keychain/keychain_store.h"
#include "vornshared/relay/relay_secrets.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace VornShared;
using VornSharedTest::TempFolder;

namespace {

// Every store of these tests keeps its items in a folder of its own.
class KeychainStoreTest : public ::testing::Test {
 protected:
  // Declaration order matters here: env_ takes data_.path() and store_ is made from env_, so the
  // folder must be built first and is destroyed last.
  TempFolder data_;
  env::Fixed env_{{"XDG_DATA_HOME", data_.path()}};
  KeychainStore store_ = KeychainStore::forTests(env_);
};

struct Pairing {
  std::string deviceName;
  std::int64_t pairedAt = 0;
  bool operator==(const Pairing&) const = default;
};

inline auto json_record(const Pairing*) {
  return json::record("Pairing", json::required("device_name", &Pairing::deviceName),
                      json::required("paired_at", &Pairing::pairedAt));
}

// ordered_json keeps insertion order, pairedAt before deviceName. The text expected in the store
// has device_name first, so it shows that saving both renames the keys and sorts them.
nlohmann::ordered_json encode(const Pairing& p) { return {{"pairedAt", p.pairedAt}, {"deviceName", p.deviceName}}; }

}  // namespace

TEST_F(KeychainStoreTest, AbsenceIsNoError) {
  EXPECT_EQ(store_.read("never").value(), std::nullopt);
  EXPECT_TRUE(store_.delete_("never"));
  EXPECT_EQ(RelaySecrets::loadJSON<Pairing>(store_, "never").value(), std::nullopt);
  EXPECT_TRUE(store_.accounts().empty());
}

TEST_F(KeychainStoreTest, WriteTwiceKeepsOneItemWithTheSecondValue) {
  ASSERT_TRUE(store_.write("one", "room"));
  // The length is given because a string built from the bare literal would stop at the zero byte:
  // 3 + 1 + 5 = 9 bytes must survive the round trip.
  ASSERT_TRUE(store_.write(std::string("two\0bytes", 9), "room"));
  EXPECT_EQ(store_.read("room").value(), std::string("two\0bytes", 9));
  EXPECT_EQ(store_.accounts(), std::vector<std::string>{"room"});
  ASSERT_TRUE(store_.delete_("room"));
  EXPECT_EQ(store_.read("room").value(), std::nullopt);
}

TEST_F(KeychainStoreTest, AccountsSortedWhateverTheWriteOrder) {
  for (const char* account : {"signer", "device", "room"}) ASSERT_TRUE(store_.write("x", account));
  EXPECT_EQ(store_.accounts(), (std::vector<std::string>{"device", "room", "signer"}));
  store_.removeAll();
  EXPECT_TRUE(store_.accounts().empty());
}

TEST_F(KeychainStoreTest, JsonIsStoredSnakeCasedAndSortedAndReadBack) {
  Pairing pairing{"Ana's phone / work", 1700000000};
  ASSERT_TRUE(RelaySecrets::saveJSON(store_, pairing, "pairing"));
  EXPECT_EQ(store_.read("pairing").value(), R"({"device_name":"Ana's phone / work","paired_at":1700000000})");
  EXPECT_EQ(RelaySecrets::loadJSON<Pairing>(store_, "pairing").value(), pairing);
}

TEST_F(KeychainStoreTest, BytesThatAreNotTheTypeFailWithTheDecodersError) {
  ASSERT_TRUE(store_.write("not json", "a"));
  ASSERT_TRUE(store_.write(R"({"device_name":"x"})", "b"));
  auto notJson = RelaySecrets::loadJSON<Pairing>(store_, "a");
  ASSERT_FALSE(notJson);
  EXPECT_TRUE(std::holds_alternative<DecodeError>(notJson.error()));
  auto missing = RelaySecrets::loadJSON<Pairing>(store_, "b");
  ASSERT_FALSE(missing);
  // The error names the member in camel case, pairedAt, although the key absent from the stored
  // JSON is paired_at.
  EXPECT_EQ(std::get<DecodeError>(missing.error()).path, "pairedAt");
}

TEST_F(KeychainStoreTest, StoresForTestsNeverShareItems) {
  // Both stores get the same env_, so only the random service name keeps their items apart.
  KeychainStore other = KeychainStore::forTests(env_);
  EXPECT_NE(other.service(), store_.service());
  EXPECT_TRUE(other.service().starts_with("app.vorn.test."));
  EXPECT_EQ(other.service().size(), std::string("app.vorn.test.").size() + 16);
  EXPECT_EQ(other.service().find_first_not_of("0123456789abcdef", 14), std::string::npos);
  ASSERT_TRUE(store_.write("mine", "room"));
  EXPECT_EQ(other.read("room").value(), std::nullopt);
  other.removeAll();
  EXPECT_EQ(store_.read("room").value(), "mine");
}

TEST_F(KeychainStoreTest, MacAppStoresByProfile) {
  EXPECT_EQ(RelaySecrets::macApp(std::nullopt).service(), "app.vorn.relay");
  EXPECT_EQ(RelaySecrets::macApp("").service(), "app.vorn.relay-");
  EXPECT_EQ(RelaySecrets::macApp("dev").service(), "app.vorn.relay-dev");
}

TEST_F(KeychainStoreTest, ItemsAreOwnerOnlyFiles) {
  ASSERT_TRUE(store_.write("s", "room"));
  namespace fs = std::filesystem;
  auto folder = fs::path(data_.path()) / "vorn-keychain" / store_.service();
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(folder / "room").permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(KeychainStoreTest, FailuresCarryTheStatusAndTheSystemsMessage) {
  // An account is used as a file name inside the service's folder, so this one would land outside
  // it.
  auto bad = store_.write("s", "../escape");
  ASSERT_FALSE(bad);
  const auto& failure = std::get<KeyStoreError::keychain>(bad.error().value);
  EXPECT_EQ(failure.status, -36);
  EXPECT_EQ(bad.error().errorDescription(), "Keychain error -36: " + failure.message);
  EXPECT_EQ((KeyStoreError{KeyStoreError::keychain{-25299, ""}}).errorDescription(), "Keychain error -25299: unknown");
}

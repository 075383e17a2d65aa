/*
 * Checks how each side of a pairing gets its own key pair together with the other side's public
 * key. For the host, a device list is saved to host.json and looked up by device id; for the Mac,
 * a vault with a machine link is saved through the store that the environment selects. Both
 * lookups take the environment as an argument, so a fixed one points them at a temporary folder.
 */
#include "cloud/keys/keys.h"

#include <gtest/gtest.h>

#include <string>

#include "cloud/store/store.h"
#include "support/temp_tree.h"

namespace {

using cloud::store::Device;
using cloud::store::HostIdentity;
using cloud::store::MachineLink;
using cloud::store::Vault;

cloud::seal::KeyPair pair() { return cloud::seal::KeyPair::generate().value(); }

Device device(std::string id, std::string kind, std::string hpke_key) {
  Device d;
  d.device_id = std::move(id);
  d.kind = std::move(kind);
  d.hpke_key = std::move(hpke_key);
  return d;
}

class HostKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    identity_ = HostIdentity::fresh().value();
    // "odd" is listed twice, first with a key that doesn't read and then with a good one, to show
    // that the lookup stops at the first match.
    identity_.devices = {
        device("phone1", "phone", mac_.public_b64()),
        device("mac1", "mac", mac_.public_b64()),
        device("odd", "mac", "not a key"),
        device("odd", "mac", mac_.public_b64()),
        device("upper", "Mac", mac_.public_b64()),
    };
    ASSERT_TRUE(identity_.save(dir_ / "host.json"));
  }

  snapshot_test::TempDir dir_;
  // Declared after dir_, whose path it reads: members are initialised in the order of their
  // declaration.
  env::Fixed env_{{"VORN_HOST_DATA", dir_.path().string()}};
  cloud::seal::KeyPair mac_ = pair();
  HostIdentity identity_;
};

TEST_F(HostKeys, GivesOwnPairAndThePairedMacsKey) {
  auto keys = cloud::keys::host("mac1", env_);
  ASSERT_TRUE(keys);
  EXPECT_EQ(keys->own.public_key(), identity_.key_pair()->public_key());
  EXPECT_EQ(keys->own.private_key(), identity_.key_pair()->private_key());
  EXPECT_EQ(keys->peer, mac_.public_key());
}

TEST_F(HostKeys, NoneForAnythingButTheFirstDeviceBeingAMacWithAKey) {
  // "upper" and "MAC1" show that the kind and the id are both compared with their case.
  for (const char* id : {"phone1", "nobody", "", "odd", "upper", "MAC1"})
    EXPECT_FALSE(cloud::keys::host(id, env_)) << id;
}

// The pairing is read again at each call: the same id fails before the save and is found after it.
TEST_F(HostKeys, SeesTheLatestSavedPairing) {
  EXPECT_FALSE(cloud::keys::host("mac2", env_));
  identity_.devices.push_back(device("mac2", "mac", mac_.public_b64()));
  ASSERT_TRUE(identity_.save(dir_ / "host.json"));
  EXPECT_TRUE(cloud::keys::host("mac2", env_));
}

TEST_F(HostKeys, NoneWithoutAReadableHostFile) {
  snapshot_test::TempDir empty;
  EXPECT_FALSE(cloud::keys::host("mac1", env::Fixed{{"VORN_HOST_DATA", empty.path().string()}}));
  snapshot_test::write(empty / "host.json", "{");
  EXPECT_FALSE(cloud::keys::host("mac1", env::Fixed{{"VORN_HOST_DATA", empty.path().string()}}));
}

TEST(HostData, TheVariableWhenSetAndNotEmpty) {
  EXPECT_EQ(cloud::keys::host_data(env::Fixed{{"VORN_HOST_DATA", "/srv/h"}}), "/srv/h");
  EXPECT_EQ(cloud::keys::host_data(env::Fixed{{"VORN_HOST_DATA", ""}}), "/data/vorn");
  EXPECT_EQ(cloud::keys::host_data(env::Fixed{}), "/data/vorn");
}

class MacKeys : public ::testing::Test {
 protected:
  std::unique_ptr<cloud::store::VaultStore> store() { return cloud::store::vault_store(env_); }

  snapshot_test::TempDir dir_;
  env::Fixed env_{{"XDG_DATA_HOME", dir_.path().string()}};
};

TEST_F(MacKeys, GivesOwnPairAndTheCloudMachinesKey) {
  auto vault = Vault::fresh().value();
  auto host = pair();
  vault.machine = MachineLink{"room", host.public_b64(), "https://relay", "dev", "token", 1, 0};
  ASSERT_TRUE(store()->save(vault));
  auto keys = cloud::keys::mac(env_);
  ASSERT_TRUE(keys);
  EXPECT_EQ(keys->own.public_key(), vault.key_pair()->public_key());
  EXPECT_EQ(keys->peer, host.public_key());
}

// Each step supplies what the one before lacked, so each refusal has its own cause: no vault, then
// no link, then the key.
TEST_F(MacKeys, NoneBeforeALinkOrWithAnUnreadableHostKey) {
  EXPECT_FALSE(cloud::keys::mac(env_)) << "no vault";
  auto vault = Vault::fresh().value();
  ASSERT_TRUE(store()->save(vault));
  EXPECT_FALSE(cloud::keys::mac(env_)) << "no link";
  vault.machine = MachineLink{"room", "not a key!", "https://relay", "dev", "token", 1, 0};
  ASSERT_TRUE(store()->save(vault));
  EXPECT_FALSE(cloud::keys::mac(env_)) << "a host key that doesn't read";
}

TEST_F(MacKeys, AMemoryStoreStartsEmptySoFindsNoLink) {
  auto vault = Vault::fresh().value();
  vault.machine = MachineLink{"room", pair().public_b64(), "https://relay", "dev", "token", 1, 0};
  ASSERT_TRUE(store()->save(vault));
  // A copy of env_, so it still names the folder where a vault with a link was saved. The memory
  // store must not fall back to that vault, and what is saved through one memory store isn't seen
  // by the next.
  env::Fixed memory(env_);
  memory.set("VORN_CLOUD_STORE", "memory");
  ASSERT_TRUE(cloud::store::vault_store(memory)->save(vault));
  EXPECT_FALSE(cloud::keys::mac(memory));
  EXPECT_TRUE(cloud::keys::mac(env_));
}

}  // namespace

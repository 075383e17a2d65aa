// The Mac's vault: its own X25519 key and, once paired, the link to its
// cloud machine. Kept as one compact JSON text in a keychain item (the file
// keychain of common/secret_store.h stands in), or only in memory for runs
// that must not touch the keychain.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "base/env/env.h"
#include "cloud/seal/seal.h"
#include "common/secret_store.h"
#include "sync/sync.h"

namespace cloud::store {

struct MachineLink {
  std::string room;
  std::string host_key;  // the cloud machine's public key, standard base64
  std::string relay;     // the relay's base address
  std::string device_id;
  std::string device_token;
  uint64_t seq = 0;       // of the last message sealed for the cloud machine
  uint64_t host_seq = 0;  // the cloud machine's, as recorded at pairing
  bool operator==(const MachineLink&) const = default;
};

struct Vault {
  uint32_t v = 1;
  std::string key;  // the Mac's private key, standard base64
  std::optional<MachineLink> machine;
  bool operator==(const Vault&) const = default;

  // Version 1, no link, a new key.
  static std::expected<Vault, seal::SealError> fresh();
  std::expected<seal::KeyPair, seal::SealError> key_pair() const;

  // Compact, keys "v", "key", "machine" (null without a link).
  std::string text() const;
  // None for anything but a vault: not one object, a key twice, "v" or
  // "key" missing, a link missing any of its keys. The version isn't checked.
  static std::optional<Vault> from_text(std::string_view text);
};

// A place that keeps one vault.
class VaultStore {
 public:
  virtual ~VaultStore() = default;
  // None when no vault is stored or what is stored isn't one; a failure of
  // the keychain other than having no such item is its text, and stops
  // the cloud work rather than making a fresh vault over the stored one.
  virtual std::expected<std::optional<Vault>, std::string> load() = 0;
  virtual std::expected<void, std::string> save(const Vault& vault) = 0;
  // Forgetting what isn't stored succeeds.
  virtual std::expected<void, std::string> forget() = 0;
};

// The keychain item of service `keychain_service` and account "machine".
// A load keeps the vault it read with the item's stamp and reads again only
// once the stamp moved: the cloud client looks at its vault every pass.
class KeychainVault final : public VaultStore {
 public:
  KeychainVault(std::unique_ptr<secret_store::Store> keychain, std::string service);
  std::expected<std::optional<Vault>, std::string> load() override;
  std::expected<void, std::string> save(const Vault& vault) override;
  std::expected<void, std::string> forget() override;

 private:
  struct Read {
    secret_store::Stamp stamp;
    std::optional<Vault> vault;
  };
  std::unique_ptr<secret_store::Store> keychain_;
  std::string service_;
  locks::Named<std::optional<Read>> last_{"kept vault lock"};
};

// A vault held only as long as the store, behind "vault lock". Never fails.
class MemoryVault final : public VaultStore {
 public:
  std::expected<std::optional<Vault>, std::string> load() override;
  std::expected<void, std::string> save(const Vault& vault) override;
  std::expected<void, std::string> forget() override;

 private:
  locks::Named<std::optional<Vault>> held_{"vault lock"};
};

// "vorn.cloud" and the profile suffix with each "-" made ".": vorn.cloud.work
// for the profile work.
std::string keychain_service(const env::Env& env);

// A new store: an empty MemoryVault when VORN_CLOUD_STORE is exactly
// "memory", else the keychain's (every keychain store sees the same item).
std::unique_ptr<VaultStore> vault_store(const env::Env& env = env::process());

}  // namespace cloud::store

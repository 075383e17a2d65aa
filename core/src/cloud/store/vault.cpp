/*
 * Turns a vault into JSON text and back, and keeps that text in a keychain item or the vault
 * itself in memory. The two record lists drive both encoding and decoding, so a key added there
 * changes what is written and what is accepted. The keychain store remembers its last read beside
 * the item's stamp; a load compares stamps before it reads, and a save or forget drops the memory
 * before it touches the item.
 */
#include "cloud/store/vault.h"

#include <utility>

#include "base/json/decode.h"
#include "base/json/encode.h"
#include "base/json/read.h"
#include "base/json/write.h"
#include "common/profile.h"

namespace cloud::store {

auto json_record(const MachineLink*) {
  return json::record("MachineLink", json::required("room", &MachineLink::room),
                      json::required("host_key", &MachineLink::host_key), json::required("relay", &MachineLink::relay),
                      json::required("device_id", &MachineLink::device_id),
                      json::required("device_token", &MachineLink::device_token),
                      json::required("seq", &MachineLink::seq), json::required("host_seq", &MachineLink::host_seq));
}

auto json_record(const Vault*) {
  return json::record("Vault", json::required("v", &Vault::v), json::required("key", &Vault::key),
                      json::field("machine", &Vault::machine));
}

namespace {

constexpr std::string_view kAccount = "machine";

}  // namespace

std::expected<Vault, seal::SealError> Vault::fresh() {
  auto keys = seal::KeyPair::generate();
  if (!keys) return std::unexpected(keys.error());
  return Vault{1, keys->private_b64(), std::nullopt};
}

// The pair is rebuilt from the stored text on each call. from_text doesn't look inside `key`, so
// text that is no usable key first shows up as the error here.
std::expected<seal::KeyPair, seal::SealError> Vault::key_pair() const { return seal::KeyPair::from_private_b64(key); }

std::string Vault::text() const {
  auto out = json::encode<nlohmann::ordered_json>(*this);
  // "machine" is the last key, so null goes in its place.
  if (!machine) out["machine"] = nullptr;
  return json::compact(out);
}

std::optional<Vault> Vault::from_text(std::string_view text) {
  auto value = json::parse(text, json::Duplicates::refuse);
  if (!value) return std::nullopt;
  auto vault = json::decode<Vault>(*value, json::Rules{.other_shapes = false});
  if (!vault) return std::nullopt;
  return std::move(*vault);
}

KeychainVault::KeychainVault(std::unique_ptr<secret_store::Store> keychain, std::string service)
    : keychain_(std::move(keychain)), service_(std::move(service)) {}

std::expected<std::optional<Vault>, std::string> KeychainVault::load() {
  const auto before = keychain_->stamp(service_, kAccount);
  if (before) {
    // Only a kept read that holds a vault is answered from memory: std::optional around an
    // optional copies it rather than nesting, so a kept "no vault" comes out as none and the item
    // is read again.
    auto kept = last_.with([&](const std::optional<Read>& last) {
      return last && last->stamp == *before ? std::optional(last->vault) : std::nullopt;
    });
    if (kept) return std::move(*kept);
  }
  auto item = keychain_->get(service_, kAccount);
  if (!item) return std::unexpected(item.error());
  auto vault = *item ? Vault::from_text(**item) : std::nullopt;
  // Kept only when the item stood still across the read.
  const auto after = keychain_->stamp(service_, kAccount);
  // Without a first stamp there is nothing to compare later, so the read isn't kept and any older
  // one is dropped.
  last_.with([&](std::optional<Read>& last) {
    last = before && after == before ? std::optional(Read{*before, vault}) : std::nullopt;
  });
  return vault;
}

std::expected<void, std::string> KeychainVault::save(const Vault& vault) {
  // Dropped before the write, so even after a failed set the next load goes back to the item.
  last_.with([](std::optional<Read>& last) { last.reset(); });
  return keychain_->set(service_, kAccount, vault.text());
}

std::expected<void, std::string> KeychainVault::forget() {
  last_.with([](std::optional<Read>& last) { last.reset(); });
  return keychain_->remove(service_, kAccount);
}

std::expected<std::optional<Vault>, std::string> MemoryVault::load() {
  return held_.with([](const std::optional<Vault>& held) { return held; });
}

std::expected<void, std::string> MemoryVault::save(const Vault& vault) {
  held_.with([&](std::optional<Vault>& held) { held = vault; });
  return {};
}

std::expected<void, std::string> MemoryVault::forget() {
  held_.with([](std::optional<Vault>& held) { held.reset(); });
  return {};
}

std::string keychain_service(const env::Env& env) {
  std::string service = "vorn.cloud" + profile::suffix(env);
  // Hyphens inside the suffix change too: "-my-work" ends as "vorn.cloud.my.work".
  for (char& c : service)
    if (c == '-') c = '.';
  return service;
}

std::unique_ptr<VaultStore> vault_store(const env::Env& env) {
  if (env.get("VORN_CLOUD_STORE") == "memory") return std::make_unique<MemoryVault>();
  return std::make_unique<KeychainVault>(
      std::make_unique<secret_store::FileStore>(secret_store::FileStore::standard(env)), keychain_service(env));
}

}  // namespace cloud::store

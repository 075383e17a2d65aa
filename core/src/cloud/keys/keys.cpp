/*
 * Pairs this end's own keys with the other end's public key out of stored state, and gives none as
 * soon as one piece is missing or doesn't read.
 */
#include "cloud/keys/keys.h"

#include <utility>

#include "cloud/store/store.h"

namespace cloud::keys {

std::optional<Keys> mac(const env::Env& env) {
  auto vault = store::vault_store(env)->load();
  // Three different gaps end the same way here: the load failed, there is no vault, or the vault
  // holds no machine link.
  if (!vault || !*vault || !(*vault)->machine) return std::nullopt;
  auto own = (*vault)->key_pair();
  if (!own) return std::nullopt;
  auto peer = seal::public_key((*vault)->machine->host_key);
  if (!peer) return std::nullopt;
  return Keys{std::move(*own), *peer};
}

std::optional<Keys> host(std::string_view device_id, const env::Env& env) {
  auto identity = store::HostIdentity::load(host_data(env) / "host.json");
  if (!identity || !*identity) return std::nullopt;
  const store::Device* device = (*identity)->device(device_id);
  if (!device || device->kind != "mac") return std::nullopt;
  auto peer = seal::public_key(device->hpke_key);
  auto own = (*identity)->key_pair();
  if (!peer || !own) return std::nullopt;
  return Keys{std::move(*own), *peer};
}

std::filesystem::path host_data(const env::Env& env) { return env.value("VORN_HOST_DATA").value_or("/data/vorn"); }

}  // namespace cloud::keys

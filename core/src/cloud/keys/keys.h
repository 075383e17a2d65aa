// The two ends' keys for sealing what travels between the Mac and its
// cloud machine outside a room (sealed files, change sets): on the Mac its
// own key pair and the cloud machine's public key, from the vault; on the
// cloud machine its own key pair and a paired Mac's public key, from
// host.json. Both read the stored state at each call and keep nothing, so
// any thread may call them; every missing or unreadable piece is none.
//
//   auto keys = cloud::keys::mac(env);          // none: not paired yet
//   auto keys = cloud::keys::host(device_id, env);
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/env/env.h"
#include "cloud/seal/seal.h"

namespace cloud::keys {

struct Keys {
  seal::KeyPair own;
  seal::PublicKey peer;
};

// The Mac's key pair and the cloud machine's public key, or none without
// a vault, without a machine link or with a link whose key doesn't read.
std::optional<Keys> mac(const env::Env& env = env::process());

// The cloud machine's key pair and the public key of the paired Mac
// `device_id`: the first device of that id, which must be a Mac whose key
// reads. None without a readable host.json or such a Mac.
std::optional<Keys> host(std::string_view device_id, const env::Env& env = env::process());

// $VORN_HOST_DATA when set and not empty, else /data/vorn.
std::filesystem::path host_data(const env::Env& env);

}  // namespace cloud::keys

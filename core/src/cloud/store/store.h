// The cloud's stored secrets: the cloud machine's identity in the relay,
// `host.json` (cloud/store/host.h), the Mac's vault with its link to the
// cloud machine, kept in the keychain or only in memory
// (cloud/store/vault.h), and the owner-only file writer the cloud's files
// go through.
//
// Thread rule: records are plain values, owned by their holder. The memory
// vault's one value sits behind "vault lock", held only while it is copied;
// nothing else here holds a lock or keeps state.
//
//   auto identity = cloud::store::HostIdentity::load(data / "host.json");
//   auto store = cloud::store::vault_store(env);
//   auto vault = store->load();   // a keychain failure stops the cloud work
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "cloud/store/host.h"
#include "cloud/store/vault.h"

namespace cloud::store {

// Replaces the file at `path` in one step with one only its owner can read
// or write (0600); missing folders above it are made 0700. The first
// failure is returned; the old file stays as it was.
std::expected<void, std::error_code> write_private(const std::filesystem::path& path, std::string_view bytes);

}  // namespace cloud::store

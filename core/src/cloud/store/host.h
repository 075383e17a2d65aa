// `host.json`: the cloud machine's identity in the relay. The room it owns
// and the secret proving that, its X25519 key, the count of messages it
// sealed, the Macs and phones paired with it, rooms a rekey retired, the
// open pairing offer and the phones' bring-back requests waiting for a Mac.
// Written pretty, keys in the record orders below, owner-only; read whole
// and strictly (a key twice or a required key missing fails the file,
// unknown keys are dropped).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cloud/seal/seal.h"

namespace cloud::store {

struct Device {
  std::string device_id;
  std::string kind;  // "mac"; any other kind is a phone
  std::string name;
  std::string hpke_key;
  std::optional<std::string> signing_key;  // a phone's P-256 key; written as null when none
  std::string token_hash;
  uint64_t last_seq = 0;
  int64_t paired_at = 0;
  std::optional<std::string> via;  // the Mac that added this phone; left out when none
  int64_t last_seen = 0;
  bool operator==(const Device&) const = default;
};

struct Retired {
  std::string room;
  std::string owner_secret;
  std::string key;
  int64_t close_at = 0;
  bool operator==(const Retired&) const = default;
};

struct Pairing {
  std::string pair_id;
  std::string otc_hash;
  int64_t expires_at = 0;
  uint32_t tries = 0;
  bool operator==(const Pairing&) const = default;
};

struct BackRequest {
  std::string request_id;
  std::string project;
  std::optional<std::string> task_id;  // written as null when none
  int64_t asked_at = 0;
  std::string device_name;
  bool operator==(const BackRequest&) const = default;
};

// Why `load` failed, as one line.
struct LoadError {
  // The content, not the read: not an identity, or a key that doesn't decode.
  bool invalid = false;
  std::string text;
};

struct HostIdentity {
  uint32_t v = 1;
  std::string room;
  std::string owner_secret;
  std::string key;
  uint64_t seq = 0;
  std::vector<Device> devices;
  std::vector<Retired> retired;
  std::optional<Pairing> pairing;
  std::vector<BackRequest> back;
  bool opened = false;
  bool operator==(const HostIdentity&) const = default;

  // None when there is no file. A `key` that doesn't decode fails the load
  // with "host.json holds a key made here"; the file is left as it is.
  static std::expected<std::optional<HostIdentity>, LoadError> load(const std::filesystem::path& path);
  std::expected<void, std::error_code> save(const std::filesystem::path& path) const;
  // A new room, owner secret and key; no devices, nothing sent yet.
  static std::expected<HostIdentity, seal::SealError> fresh();

  // The first device of that id, for change; null when none.
  Device* device(std::string_view device_id);
  std::expected<seal::KeyPair, seal::SealError> key_pair() const;

  // The file's text: two-space indent, keys in record order.
  std::string text() const;
};

}  // namespace cloud::store

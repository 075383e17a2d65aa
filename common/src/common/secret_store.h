// The keychain's generic passwords (a service name and an account, one
// secret each). On this platform a file store stands in: one 0700 folder
// per service under $XDG_DATA_HOME (or ~/.local/share) in vorn-keychain/,
// one 0600 file per account, written atomically.
//
//   auto store = secret_store::FileStore::standard();
//   store.set("dev.panex.wendle", "model-provider", key);
//   auto key = store.get("dev.panex.wendle", "model-provider");  // optional: none when unset
//
// Tests use secret_store::MemoryStore.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/env/env.h"

namespace secret_store {

// One state of an item as its file shows it: a write replaces the file, so
// any change moves one of these.
struct Stamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  bool operator==(const Stamp&) const = default;
};

class Store {
 public:
  virtual ~Store() = default;
  // None when there is no such item.
  virtual std::expected<std::optional<std::string>, std::string> get(std::string_view service,
                                                                     std::string_view account) = 0;
  virtual std::expected<void, std::string> set(std::string_view service, std::string_view account,
                                               std::string_view secret) = 0;
  // Removing an item that doesn't exist succeeds.
  virtual std::expected<void, std::string> remove(std::string_view service, std::string_view account) = 0;
  // The accounts of all items under `service`, sorted; empty when none can be read.
  virtual std::vector<std::string> accounts(std::string_view service) = 0;
  // The item's stamp, so that a reader may keep what it read until it
  // moves; none when the store can't tell (or there is no such item).
  virtual std::optional<Stamp> stamp(std::string_view /*service*/, std::string_view /*account*/) {
    return std::nullopt;
  }
};

class FileStore final : public Store {
 public:
  // Items live in `root`/<service>/<account>.
  explicit FileStore(std::optional<std::filesystem::path> root);
  // The store under $XDG_DATA_HOME, else ~/.local/share, as they are now.
  static FileStore standard(const env::Env& env = env::process());

  std::expected<std::optional<std::string>, std::string> get(std::string_view service,
                                                             std::string_view account) override;
  std::expected<void, std::string> set(std::string_view service, std::string_view account,
                                       std::string_view secret) override;
  std::expected<void, std::string> remove(std::string_view service, std::string_view account) override;
  std::vector<std::string> accounts(std::string_view service) override;
  std::optional<Stamp> stamp(std::string_view service, std::string_view account) override;

 private:
  std::expected<std::filesystem::path, std::string> item(std::string_view service, std::string_view account) const;
  std::optional<std::filesystem::path> root_;
};

class MemoryStore final : public Store {
 public:
  std::expected<std::optional<std::string>, std::string> get(std::string_view service,
                                                             std::string_view account) override;
  std::expected<void, std::string> set(std::string_view service, std::string_view account,
                                       std::string_view secret) override;
  std::expected<void, std::string> remove(std::string_view service, std::string_view account) override;
  std::vector<std::string> accounts(std::string_view service) override;

 private:
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> items_;
};

}  // namespace secret_store

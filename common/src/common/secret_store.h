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

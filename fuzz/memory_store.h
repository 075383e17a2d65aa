// A secret store in memory for the targets that hand one to the app's
// code: a keychain read per input would be slow.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "vornshared/keychain/keychain_store.h"

namespace fuzzing {

class MemoryStore final : public VornShared::SecretStore {
 public:
  std::expected<std::optional<std::string>, VornShared::KeyStoreError> read(std::string_view account) override {
    auto it = items.find(std::string(account));
    if (it == items.end()) return std::nullopt;
    return it->second;
  }
  std::expected<void, VornShared::KeyStoreError> write(std::string_view bytes, std::string_view account) override {
    items[std::string(account)] = std::string(bytes);
    return {};
  }
  std::expected<void, VornShared::KeyStoreError> delete_(std::string_view account) override {
    items.erase(std::string(account));
    return {};
  }
  std::map<std::string, std::string> items;
};

}  // namespace fuzzing

// What the tests that run `wendle host` beside a Mac's `wendle serve` share:
// waiting on a condition, the Mac's keychain with its key and the
// services' credential, and the host's environment on loopback.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ai/credentials.h"
#include "cloud/store/vault.h"
#include "common/secret_store.h"

namespace cloud_test {

// Whether `done` holds within two minutes, asked every 10 ms.
inline bool eventually(const std::function<bool()>& done) {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

// A fresh Mac key and the services' bearer in the keychain of `home`.
inline void keep_mac_keys(const std::filesystem::path& home, const std::string& bearer) {
  secret_store::FileStore keychain(home / "data" / "vorn-keychain");
  ASSERT_TRUE(keychain.set(ai::keychain_service(), ai::kKeychainAccount, bearer));
  auto vault = cloud::store::Vault::fresh();
  ASSERT_TRUE(vault);
  cloud::store::KeychainVault keeper(std::make_unique<secret_store::FileStore>(keychain),
                                     cloud::store::keychain_service(env::Fixed{}));
  ASSERT_TRUE(keeper.save(*vault));
}

// `wendle host`'s environment in `dir`, its data in `data`, the machine token "machine-1".
inline std::vector<std::pair<std::string, std::string>> host_env(const std::filesystem::path& dir,
                                                                 const std::filesystem::path& data,
                                                                 const std::string& relay_url,
                                                                 const std::filesystem::path& workspace,
                                                                 const std::string& services_url) {
  return {{"VORN_HOST_DATA", data.string()},
          {"VORN_RELAY_URL", relay_url},
          {"VORN_WORKSPACE", workspace.string()},
          {"VORN_HOST_SOCKET", (dir / "local.sock").string()},
          {"VORN_AI_URL", services_url},
          {"VORN_MACHINE_TOKEN", "machine-1"}};
}

}  // namespace cloud_test

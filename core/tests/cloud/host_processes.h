// What the tests that run `wendle host` beside a Mac's `wendle serve` share:
// waiting on a condition, the Mac's keychain with its key and the
// services' credential, the host's environment on loopback, and a phone
// (`vorn-phone --yes`) paired with the cloud machine's room.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ai/credentials.h"
#include "base/json/decode.h"
#include "cloud/seal/seal.h"
#include "cloud/store/vault.h"
#include "cloud/wire/wire.h"
#include "common/base64.h"
#include "common/p256.h"
#include "common/secret_store.h"
#include "process/process.h"
#include "test_paths.h"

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
  return {{"VORN_HOST_DATA", data.string()},      {"VORN_RELAY_URL", relay_url},
          {"VORN_WORKSPACE", workspace.string()}, {"VORN_HOST_SOCKET", (dir / "local.sock").string()},
          {"VORN_AI_URL", services_url},          {"VORN_MACHINE_TOKEN", "machine-1"}};
}

// A phone's keys, and the pairing the cloud machine's room made for them
// (the Mac's "cloud.add_phone" answer), kept under `data` as vorn-phone's
// second session keeps an adopted machine, signing with the first one's key.
struct PhoneKeys {
  cloud::seal::KeyPair keys = *cloud::seal::KeyPair::generate();
  p256::SigningKey signer = *p256::SigningKey::generate();

  nlohmann::json add_params() const {
    return {{"hpke_key", keys.public_b64()},
            {"signing_key", base64::encode(signer.public_key())},
            {"device_name", "Test iPhone"}};
  }

  void keep(const std::filesystem::path& data, const nlohmann::json& added, const std::string& relay_url) const {
    auto host = cloud::seal::public_key(added["host"]["key"].get<std::string>());
    ASSERT_TRUE(host);
    auto envelope = ::json::decode<cloud::seal::Envelope>(added["envelope"]);
    ASSERT_TRUE(envelope);
    auto plain = cloud::seal::open(*envelope, keys, *host);
    ASSERT_TRUE(plain);
    auto ok = cloud::wire::Message::from_json(*plain);
    ASSERT_TRUE(ok && ok->type == "pair_ok");
    nlohmann::json pairing{{"room", added["host"]["room"]},
                           {"mac_key", added["host"]["key"]},
                           {"mac_name", "Vorn Cloud"},
                           {"device_id", ok->body["device_id"]},
                           {"token", ok->body["device_token"]},
                           {"relay", relay_url},
                           {"key", keys.private_b64()},
                           {"seq", 0},
                           {"mac_seq", ok->seq}};
    auto store = secret_store::FileStore::standard(env::Fixed{{"XDG_DATA_HOME", data.string()}});
    ASSERT_TRUE(store.set("dev.vorn.phone.cloud", "pairing", pairing.dump()));
    ASSERT_TRUE(store.set("dev.vorn.phone", "signing-key", signer.raw()));
  }
};

// `vorn-phone --yes` in `home` (its HOME and data folder), read line by line.
class PhoneProgram {
 public:
  explicit PhoneProgram(const std::filesystem::path& home) {
    process::Command c{.program = test_paths::build_dir() + "/platform/phone/vorn-phone", .args = {"--yes"}};
    c.env = {{"HOME", home.string()},
             {"XDG_DATA_HOME", (home / "data").string()},
             {"XDG_CONFIG_HOME", (home / "config").string()}};
    auto child = process::spawn(c, {.in = process::Stream::pipe, .out = process::Stream::pipe});
    EXPECT_TRUE(child) << child.error();
    if (child) child_ = std::move(*child);
  }
  ~PhoneProgram() {
    // Closed input ends it; one that doesn't end is killed.
    child_.in.reset();
    int status = 0;
    for (int tries = 0; tries < 1000 && waitpid(child_.pid, &status, WNOHANG) == 0; ++tries) usleep(10'000);
    if (waitpid(child_.pid, &status, WNOHANG) == 0) {
      kill(child_.pid, SIGKILL);
      waitpid(child_.pid, &status, 0);
    }
  }

  void say(const std::string& line) {
    std::string text = line + "\n";
    EXPECT_EQ(write(child_.in.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // Lines until one that holds `part`, which it gives; none within two minutes.
  std::optional<std::string> until(const std::string& part) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
      for (auto at = buffer_.find('\n'); at != std::string::npos; at = buffer_.find('\n')) {
        std::string line = buffer_.substr(0, at);
        buffer_.erase(0, at + 1);
        shown += line + "\n";
        if (line.find(part) != std::string::npos) return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd ready{child_.out.get(), POLLIN, 0};
      if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char chunk[4096];
      auto got = read(child_.out.get(), chunk, sizeof chunk);
      if (got <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

  std::string shown;  // every line read so far

 private:
  process::Child child_;
  std::string buffer_;
};

}  // namespace cloud_test

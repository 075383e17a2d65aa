// What the Mac room's tests share: the relay stand-in in process (plain
// HTTP on loopback), a secret store whose writes can be made to fail, a
// room clock the test sets, a manual clock for the room's waits, the
// person's answer to a pairing, and scripted phones paired through the relay.
#pragma once

#include "vornshared/room/mac_room.h"

#include "base/http/http.h"
#include "base/json/read.h"
#include "relay_standin.h"
#include "support/scripted_phone.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace VornSharedTest {

using namespace std::chrono_literals;
using VornShared::Json;

// A store over the test's keychain whose writes fail while `failWrites` is set.
class FlakyStore final : public VornShared::SecretStore {
 public:
  explicit FlakyStore(VornShared::SecretStore& inner) : inner_(inner) {}
  std::atomic<bool> failWrites{false};
  std::atomic<int> writes{0};  // done, failed or not
  // The room's number in each write, in order: other saves (a phone seen,
  // say) may come at any time, and only these tell a number reserved.
  std::vector<std::uint64_t> seqs() {
    std::lock_guard guard(lock_);
    return seqs_;
  }

  std::expected<std::optional<std::string>, VornShared::KeyStoreError> read(std::string_view account) override {
    return inner_.read(account);
  }
  std::expected<void, VornShared::KeyStoreError> write(std::string_view bytes, std::string_view account) override {
    auto written =
        failWrites
            ? std::unexpected(VornShared::KeyStoreError{VornShared::KeyStoreError::keychain{-36, "the disk is full"}})
            : inner_.write(bytes, account);
    ++writes;
    if (auto state = Json::parse(bytes, nullptr, false); state.is_object() && state.contains("seq")) {
      std::lock_guard guard(lock_);
      seqs_.push_back(state["seq"].get<std::uint64_t>());
    }
    return written;
  }
  std::expected<void, VornShared::KeyStoreError> delete_(std::string_view account) override {
    return inner_.delete_(account);
  }

 private:
  VornShared::SecretStore& inner_;
  std::mutex lock_;
  std::vector<std::uint64_t> seqs_;
};

class AnsweringCore final : public VornShared::PhoneAnswering {
 public:
  Result<void> answerFromPhone(std::string_view, std::string_view, std::int64_t) override { return {}; }
  Result<void> decideFromPhone(std::uint64_t, bool, std::string_view) override { return {}; }
};

inline bool eventually(const std::function<bool()>& holds) {
  for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
    if (holds()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return holds();
}

class RoomTest : public testing::Test {
 protected:
  void SetUp() override {
    auto made = services::relay::Standin::start({.tls = false});
    ASSERT_TRUE(made) << made.error();
    standin = std::move(*made);
    standin->serve_in_background();
    relay = standin->url();
  }

  std::unique_ptr<VornShared::MacRoom> make() {
    auto made = VornShared::MacRoom::make(
        store, relay, "Studio Mac", *answering, [this] { return now.load(); },
        [this](const VornShared::PairingAsk& ask) {
          {
            std::lock_guard guard(lock);
            asks.push_back(ask);
          }
          return answer(ask);
        },
        {std::nullopt, &waits});
    EXPECT_TRUE(made);
    return made ? std::move(*made) : nullptr;
  }

  std::unique_ptr<VornShared::MacRoom> started() {
    auto room = make();
    if (room) {
      EXPECT_TRUE(room->start());
    }
    return room;
  }

  // A phone the person allowed, joined to the room; `join` false leaves it away.
  std::unique_ptr<ScriptedPhone> pair(VornShared::MacRoom& room, std::string name = "Test iPhone", bool join = true) {
    auto phone = std::make_unique<ScriptedPhone>(relay, std::move(name));
    auto invite = room.invite();
    EXPECT_TRUE(invite);
    if (!invite) return phone;
    phone->askToPair(*invite);
    auto reply = phone->pairReply();
    EXPECT_TRUE(reply && std::holds_alternative<VornShared::PairOK>(reply->body));
    // The room saves the phone before it answers; it counts as paired once in `paired`.
    EXPECT_TRUE(eventually([&] { return room.paired().size() > 0 && room.paired().back().id == phone->deviceId(); }));
    if (join) {
      EXPECT_TRUE(phone->join());
    }
    return phone;
  }

  std::vector<VornShared::PairingAsk> asked() {
    std::lock_guard guard(lock);
    return asks;
  }

  std::optional<VornShared::MacRoomState> saved() {
    auto loaded = VornShared::MacRoomState::load(keychain);
    EXPECT_TRUE(loaded && *loaded);
    return loaded && *loaded ? **loaded : std::optional<VornShared::MacRoomState>();
  }

  Json control(const std::string& method, const std::string& path, const Json& body = nullptr) const {
    auto got =
        http::send({.method = method, .url = relay + path, .body = body.is_null() ? "" : body.dump()}, {.limit = 10s});
    EXPECT_TRUE(got) << got.error().detail;
    if (!got) return nullptr;
    EXPECT_EQ(got->status, 200u) << path << " " << got->body;
    return json::parse(got->body).value_or(nullptr);
  }
  Json rooms() const { return control("GET", "/control/rooms")["rooms"]; }
  // The next `times` requests whose path begins with `prefix` fail with 500.
  void failRequests(const std::string& prefix, unsigned times) const {
    control("POST", "/control/answer", Json{{"prefix", prefix}, {"status", 500}, {"body", ""}, {"times", times}});
  }

  std::unique_ptr<services::relay::Standin> standin;
  std::string relay;
  TempFolder data;
  env::Fixed env{{"XDG_DATA_HOME", data.path()}};
  VornShared::KeychainStore keychain = VornShared::KeychainStore::forTests(env);
  FlakyStore store{keychain};
  AnsweringCore core;
  VornShared::PhoneAnswering* answering = &core;  // a test may set its own core before make()
  std::atomic<std::int64_t> now{VornShared::RelayClock::now()};
  clocks::Manual waits;
  std::function<bool(const VornShared::PairingAsk&)> answer = [](const VornShared::PairingAsk&) { return true; };
  std::mutex lock;
  std::vector<VornShared::PairingAsk> asks;
};

}  // namespace VornSharedTest

// What the phone session's tests share: the Mac room's fixture (the relay
// stand-in on loopback, a recording core), the phone's own store, a clock
// for the session's waits that moves only when told or slept on, a phone
// session paired with the room, and a stand-in for the Mac that seals
// messages of its own choosing to the phone once the room has stopped.
#pragma once

#include "vornshared/phone/phone.h"

#include "relay_corpus.h"
#include "room_core.h"
#include "room_entries.h"
#include "room_fixture.h"

#include "common/base64.h"
#include "vornshared/relay/relay_random.h"
#include "vornshared/relay/sealing.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>

namespace VornShared {

// Two failures the tests take for the same: the case, and what it carries.
inline bool operator==(const PhoneFailure& a, const PhoneFailure& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == PhoneFailure::Case::refused) return a.reason == b.reason && a.message == b.message;
  if (a.kind == PhoneFailure::Case::badText) return a.problem == b.problem;
  return true;
}

}  // namespace VornShared

namespace VornSharedTest {

// A manual clock whose sleeps also yield the thread a moment, so a loop
// that sleeps on it lets the others run.
class SteppingClock final : public clocks::Clock {
 public:
  clocks::Steady now() override { return manual_.now(); }
  clocks::Wall wall() override { return manual_.wall(); }
  void sleep(clocks::Duration wait) override {
    manual_.advance(wait);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  void advance(clocks::Duration by) { manual_.advance(by); }

 private:
  clocks::Manual manual_;
};

// Runs `call` on a thread of its own while the test moves `clock` on, until it returns.
template <class Call>
auto whileTimePasses(SteppingClock& clock, Call call) {
  auto done = std::async(std::launch::async, std::move(call));
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready &&
       std::chrono::steady_clock::now() < until;)
    clock.advance(std::chrono::seconds(1));
  return done.get();
}

class PhoneTest : public StartedRoomTest {
 protected:
  void SetUp() override {
    recording.facts = taskFacts();
    StartedRoomTest::SetUp();
  }

  static VornShared::TaskFacts taskFacts() {
    VornShared::TaskFacts made;
    for (std::string path : {"src/cart.c", "src/pay.c"}) {
      made.changes.push_back({path, VornShared::TaskOffer::Change::How::edited});
      made.byTask.push_back(path);
    }
    return made;
  }

  std::unique_ptr<VornShared::PhoneSession> session(VornShared::ConfirmingSigner::Confirm confirm = {},
                                                    VornShared::SecretStore* keyUser = nullptr) {
    auto made = VornShared::PhoneSession::make({.store = phoneStore,
                                                .deviceName = "Test iPhone",
                                                .clock = [this] { return now.load(); },
                                                .hold = 60,
                                                .waits = 20,
                                                .waitClock = &phoneClock,
                                                .confirm = std::move(confirm),
                                                .keyUser = keyUser});
    EXPECT_TRUE(made);
    return made ? std::move(*made) : nullptr;
  }

  // The phone's second session, over `store`, signing with the first one's key.
  std::unique_ptr<VornShared::PhoneSession> cloudSession(VornShared::SecretStore& store) {
    auto made = VornShared::PhoneSession::make({.store = store,
                                                .deviceName = "Test iPhone",
                                                .clock = [this] { return now.load(); },
                                                .signerStore = &phoneStore,
                                                .hold = 60,
                                                .waits = 20,
                                                .waitClock = &phoneClock});
    EXPECT_TRUE(made);
    return made ? std::move(*made) : nullptr;
  }

  std::string inviteText() {
    auto invite = room->invite();
    EXPECT_TRUE(invite);
    return invite ? invite->text() : "";
  }

  // A session paired with the room and connected to it.
  std::unique_ptr<VornShared::PhoneSession> paired(VornShared::ConfirmingSigner::Confirm confirm = {}) {
    auto phone = session(std::move(confirm));
    auto done = phone->pair(inviteText(), std::nullopt, 3600);
    EXPECT_TRUE(done) << (done ? "" : VornShared::describe(done.error()));
    EXPECT_TRUE(phone->connect());
    return phone;
  }

  std::optional<std::string> item(std::string_view account) {
    auto held = phoneStore.read(account);
    EXPECT_TRUE(held);
    return held ? *held : std::nullopt;
  }

  TempFolder phoneData;
  env::Fixed phoneEnv{{"XDG_DATA_HOME", phoneData.path()}};
  VornShared::KeychainStore phoneStore{std::string(VornShared::PhoneSession::keychainService), phoneEnv};
  SteppingClock phoneClock;
};

// The Mac of a stopped room, sending what a test chooses to one phone.
class StandInMac {
 public:
  StandInMac(const std::string& relay, const VornShared::MacRoomState& state, const VornShared::MacRoomDevice& phone)
      : link_(relay, state.room), state_(state), phone_(phone) {
    EXPECT_TRUE(link_.connect("mac", state.ownerSecret));
  }

  VornShared::Envelope sealed(std::uint64_t seq, const VornShared::RelayMessage::Body& body,
                              const hpke::Key* from = nullptr) {
    auto envelope =
        VornShared::Sealing::seal({seq, VornShared::RelayClock::now(), body}, state_.room, "mac", phone_.id, 60,
                                  VornShared::RelayRandom::hex(16), phone_.hpkeKey, from ? from : &state_.key);
    EXPECT_TRUE(envelope);
    return envelope.value_or(VornShared::Envelope{});
  }
  void send(const VornShared::Envelope& envelope) { EXPECT_TRUE(link_.send(envelope)); }
  void send(std::uint64_t seq, const VornShared::RelayMessage::Body& body) { send(sealed(seq, body)); }

 private:
  VornShared::RelayLink link_;
  VornShared::MacRoomState state_;
  VornShared::MacRoomDevice phone_;
};

inline VornShared::QuestionOffer question(std::string id, std::string agent = "w1") {
  VornShared::QuestionOffer offer;
  offer.questionId = std::move(id);
  offer.agent = {agent, agent, "claude", std::nullopt, std::nullopt};
  offer.choices = {{1, "Yes"}, {2, "No", VornShared::QuestionOffer::Option::Kind::decline}};
  return offer;
}

}  // namespace VornSharedTest

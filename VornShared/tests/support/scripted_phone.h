// A phone made of the relay's records for the room's tests: it seals a
// pairing request for an invite, fetches and opens the Mac's reply, joins
// the room as its device and opens what the Mac seals for it, and follows a
// rekey to the new room, as a phone would, without a phone's session.
#pragma once

#include "common/base64.h"
#include "common/p256.h"
#include "vornshared/relay/answer_signature.h"
#include "vornshared/relay/pairing_invite.h"
#include "vornshared/relay/relay_link.h"
#include "vornshared/relay/relay_random.h"
#include "vornshared/relay/sealing.h"
#include "vornshared/runtime/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace VornSharedTest {

class ScriptedPhone {
 public:
  explicit ScriptedPhone(std::string relay, std::string name = "Test iPhone",
                         std::optional<std::string> pushToken = std::nullopt)
      : relay_(std::move(relay)), name_(std::move(name)), pushToken_(std::move(pushToken)) {
    auto bytes = VornShared::randomBytes(key_.size());
    std::copy(bytes.begin(), bytes.end(), key_.begin());
    publicKey_ = *hpke::public_of(key_);
    signer_ = p256::SigningKey::generate();
    signing_ = signer_->public_key();
  }

  const hpke::Key& publicKey() const { return publicKey_; }
  const std::string& signingKey() const { return signing_; }
  const std::string& deviceId() const { return deviceId_; }
  const std::string& room() const { return room_; }
  const std::string& pairingId() const { return pairing_; }

  // Posts a request for the invite, with another code when one is given.
  void askToPair(const VornShared::PairingInvite& invite, std::optional<std::string> otc = std::nullopt) {
    room_ = invite.room;
    std::copy(invite.macKey.begin(), invite.macKey.end(), macKey_.begin());
    pairing_ = VornShared::RelayRandom::hex(16);
    VornShared::PairRequest request{otc.value_or(invite.otc), name_,
                                    base64::encode(std::span<const uint8_t>(publicKey_)), base64::encode(signing_),
                                    pushToken_};
    auto envelope = VornShared::Sealing::seal({1, VornShared::RelayClock::now(), request}, room_, "pairing:" + pairing_,
                                              "mac", 600, VornShared::RelayRandom::hex(16), macKey_);
    ASSERT_TRUE(envelope);
    ASSERT_TRUE(VornShared::RelayLink(relay_, room_).sendPairRequest(*envelope));
  }

  // The Mac's reply to the last request, opened; takes the device id and token of a "pair_ok".
  std::optional<VornShared::RelayMessage> pairReply() {
    VornShared::RelayLink link(relay_, room_);
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
      auto reply = link.fetchPairReply(pairing_);
      if (!reply || !*reply) continue;
      auto message = VornShared::Sealing::open(**reply, key_, &macKey_);
      if (!message) return std::nullopt;
      lastSeq_ = message->seq;
      if (const auto* ok = std::get_if<VornShared::PairOK>(&message->body)) {
        deviceId_ = ok->deviceId;
        token_ = ok->deviceToken;
      }
      return *message;
    }
    return std::nullopt;
  }

  // Joins the room it is paired with (or moved to) as its device.
  VornShared::RelayLink::Done join() {
    link_ = std::make_unique<VornShared::RelayLink>(relay_, room_);
    return link_->connect(deviceId_, token_);
  }

  // The next envelope the relay hands the joined phone, acknowledged; none within 20 s.
  std::optional<VornShared::Envelope> nextEnvelope() {
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         std::chrono::steady_clock::now() < until;) {
      auto event = link_->events().next(std::chrono::milliseconds(200));
      if (!event) {
        if (link_->events().ended()) return std::nullopt;
        continue;
      }
      if (const auto* delivered = std::get_if<VornShared::RelayEvent::deliver>(&event->value)) {
        link_->ack(delivered->envelope.id);
        return delivered->envelope;
      }
    }
    return std::nullopt;
  }

  // Opens an envelope as this phone: only one sealed for it by its Mac opens.
  std::optional<VornShared::RelayMessage> open(const VornShared::Envelope& envelope) const {
    auto message = VornShared::Sealing::open(envelope, key_, &macKey_);
    if (!message) return std::nullopt;
    return *message;
  }

  // The next message that opens; its number must be above every earlier one.
  std::optional<VornShared::RelayMessage> next() {
    auto envelope = nextEnvelope();
    if (!envelope) return std::nullopt;
    auto message = open(*envelope);
    if (message) {
      EXPECT_GT(message->seq, lastSeq_) << "a number came twice or went back";
      lastSeq_ = std::max(lastSeq_, message->seq);
    }
    return message;
  }

  // Moves to the room a rekey names, under the Mac's new key, and joins it.
  VornShared::RelayLink::Done follow(const VornShared::Rekey& rekey) {
    auto macKey = base64::decode(rekey.macKey);
    EXPECT_TRUE(macKey && macKey->size() == macKey_.size());
    if (macKey) std::copy(macKey->begin(), macKey->end(), macKey_.begin());
    room_ = rekey.room;
    return join();
  }

  // Seals a body for its Mac with message number `seq` and sends it into the room.
  VornShared::RelayLink::Done sendRaw(std::string_view bytes, std::uint64_t ttl = 600) {
    auto envelope = VornShared::Sealing::sealBytes(bytes, room_, deviceId_, "mac", ttl,
                                                   VornShared::RelayRandom::hex(16), macKey_, &key_);
    EXPECT_TRUE(envelope);
    if (!envelope) return std::unexpected(VornShared::RelayLinkError{});
    return link_->send(*envelope);
  }
  VornShared::RelayLink::Done send(std::uint64_t seq, const VornShared::RelayMessage::Body& body) {
    return sendRaw(VornShared::RelayMessage{seq, VornShared::RelayClock::now(), body}.json());
  }

  // An answer to a question, signed for message `seq` in its room unless `sign` is false.
  VornShared::PhoneAnswer answer(std::string questionId, const VornShared::PhonePick& pick, std::uint64_t seq,
                                 bool sign = true) const {
    VornShared::PhoneAnswer answer{std::move(questionId), pick.key,    deviceId_, VornShared::RelayClock::now(),
                                   std::nullopt,          pick.ticked, pick.text};
    if (sign) {
      auto bytes = VornShared::AnswerSignature::bytes(room_, deviceId_, answer.questionId, answer.key, seq,
                                                      answer.signedAt, answer.ticked, answer.text);
      answer.signature = base64::encode(*signer_->sign(bytes));
    }
    return answer;
  }

  std::string compareCode(const VornShared::PairingInvite& invite) const {
    return VornShared::PairingInvite::compareCode(
        invite.macKey, std::string_view(reinterpret_cast<const char*>(publicKey_.data()), publicKey_.size()),
        invite.room);
  }

 private:
  std::string relay_;
  std::string name_;
  std::optional<std::string> pushToken_;
  hpke::Key key_{};
  hpke::Key publicKey_{};
  std::optional<p256::SigningKey> signer_;
  std::string signing_;
  hpke::Key macKey_{};
  std::string room_;
  std::string pairing_;
  std::string deviceId_;
  std::string token_;
  std::uint64_t lastSeq_ = 0;
  std::unique_ptr<VornShared::RelayLink> link_;
};

}  // namespace VornSharedTest

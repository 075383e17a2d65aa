// Pairing a phone: the invite, the checks of a request that came through
// the relay's pairing mailbox, the person's decision and the sealed reply.
#include "vornshared/room/mac_room.h"
#include "vornshared/room/pair_intake.h"

#include "vornshared/relay/relay_random.h"
#include "vornshared/relay/sealing.h"
#include "vornshared/words/localized.h"

#include <algorithm>

namespace VornShared {
namespace {

// How long a sealed pairing reply lives, handed to Sealing::seal by sendPairReply.
constexpr std::uint64_t replyLife = 600;
// The count must exceed this, so the fifth wrong code ends the invite.
constexpr int wrongTriesKept = 4;

// `codeUsed` matters for wrongCode alone: it tells a spent code from one that was replaced or
// mistyped.
std::string refusalText(PairRefused::Reason reason, bool codeUsed) {
  switch (reason) {
    case PairRefused::Reason::wrongCode:
      return codeUsed ? L("That code was already used. Show a new QR on your Mac and scan it.")
                      : L("That isn't the code your Mac shows now. Show a new QR on your Mac and scan it.");
    case PairRefused::Reason::expired:
      return L("That QR code expired. Show a new one on your Mac; each works for 5 minutes.");
    case PairRefused::Reason::full:
      return MacRoomError{MacRoomError::Case::full}.text();
    case PairRefused::Reason::denied:
      return L("Your Mac didn't allow this iPhone.");
  }
  return {};
}

}  // namespace

// A new invite replaces the one before, whose code is not added to used_, so a phone that scanned
// the old QR is told it isn't the code shown now. A full room gets no invite.
std::expected<PairingInvite, MacRoomError> MacRoom::invite() {
  return queue_->sync([&]() -> std::expected<PairingInvite, MacRoomError> {
    if (state_.devices.size() >= maxDevices) return std::unexpected(MacRoomError{MacRoomError::Case::full});
    otc_ = Invite{RelayRandom::hex(16), clock_() + inviteLife, 0};
    return PairingInvite{state_.room, std::string(reinterpret_cast<const char*>(publicKey_.data()), publicKey_.size()),
                         otc_->code, relayHost_, otc_->until};
  });
}

// The cancelled code is noted as used, which decides the text a phone gets if it still sends it.
void MacRoom::cancelInvite() {
  queue_->sync([&] {
    if (otc_) used_.insert(otc_->code);
    otc_.reset();
  });
}

void MacRoom::takePairRequest(const Envelope& envelope, const std::shared_ptr<RelayLink>& link) {
  // What doesn't open, read or hold usable keys gets no reply at all.
  auto intake = PairIntake::read(envelope, state_.key);
  if (!intake) return;
  Asked asked{envelope.from, std::move(*intake), link};
  const auto* request = &asked.intake.request;
  if (!otc_ || request->otc != otc_->code) {
    // Wrong tries are counted for the invite, not for the sender. Once it is dropped, the right
    // code is refused as well.
    if (otc_ && ++otc_->wrongTries > wrongTriesKept) otc_.reset();
    return refuse(PairRefused::Reason::wrongCode, asked);
  }
  // Taken before the person is asked, so a second request with it is refused as used.
  auto until = otc_->until;
  otc_.reset();
  used_.insert(request->otc);
  // An expired code is already spent at this point, and the moment `until` itself counts as
  // expired.
  if (clock_() >= until) return refuse(PairRefused::Reason::expired, asked);
  // Phones may have been added since the invite was made, so its check is repeated.
  if (state_.devices.size() >= maxDevices) return refuse(PairRefused::Reason::full, asked);

  const auto& phoneKey = asked.intake.phoneKey;
  PairingAsk ask{asked.from, request->deviceName,
                 PairingInvite::compareCode(
                     std::string_view(reinterpret_cast<const char*>(publicKey_.data()), publicKey_.size()),
                     std::string_view(reinterpret_cast<const char*>(phoneKey.data()), phoneKey.size()), state_.room)};
  // The person may take long; the room goes on meanwhile.
  tasks_.start([this, ask = std::move(ask), asked = std::move(asked)]() mutable {
    // The question to the person is asked off the queue; finishPairing goes back onto it because
    // it changes the device list.
    bool allowed = allow_(ask);
    queue_->sync([&] { finishPairing(allowed, std::move(asked)); });
  });
}

void MacRoom::refuse(PairRefused::Reason reason, const Asked& asked) {
  PairRefused body{reason, refusalText(reason, used_.contains(asked.intake.request.otc))};
  sendPairReply(body, asked.from, asked.intake.phoneKey, *asked.link);
}

// Registers the phone in steps that are each taken back if a later one fails: saved state, relay,
// reply, catch-up. Only when all went through is the phone announced. A room that is closing drops
// the request without a reply.
void MacRoom::finishPairing(bool allowed, Asked asked) {
  if (closing_) return;
  if (!allowed) return refuse(PairRefused::Reason::denied, asked);
  // Another phone may have been paired while the person decided.
  if (state_.devices.size() >= maxDevices) return refuse(PairRefused::Reason::full, asked);

  // The token itself goes out in the PairOK reply; the saved device holds just its hash.
  auto token = RelayRandom::hex(32);
  auto now = clock_();
  const auto& intake = asked.intake;
  Device made{RelayRandom::hex(16),
              intake.request.deviceName,
              intake.phoneKey,
              intake.signingKey,
              RelayHash::of(token),
              intake.request.pushToken,
              0,
              now,
              now};
  // Must come before catchUp, which looks the phone up by id in this list.
  state_.devices.push_back(made);
  save();
  // Removes by id, not by position, and saves again so that a restart doesn't bring the phone
  // back.
  auto takeOut = [&] {
    std::erase_if(state_.devices, [&](const Device& d) { return d.id == made.id; });
    save();
  };
  // The room's present link, which may be another than the one the request came through. The copy
  // keeps it alive through the steps below.
  auto link = link_;
  if (!link || !link->addDevice(made.id, made.tokenHash, made.pushToken)) return takeOut();
  if (!sendPairReply(PairOK{made.id, token, macName_}, asked.from, intake.phoneKey, *link)) {
    // The phone never learnt its token: it mustn't stay registered either.
    link->removeDevice(made.id);
    return takeOut();
  }
  if (!catchUp(made.id)) {
    link->removeDevice(made.id);
    return takeOut();
  }
  paired_.push_back(made);
  changes_.signal();
}

// Takes a message number, seals the body for the phone's key and sends it. The first step that
// fails ends it with that step's error, and a number already taken isn't given back.
std::expected<void, MacRoomFailure> MacRoom::sendPairReply(const RelayMessage::Body& body, std::string_view to,
                                                           const hpke::Key& phoneKey, RelayLink& link) {
  auto seq = takeNumbers();
  if (!seq) return std::unexpected(seq.error());
  auto envelope = Sealing::seal({*seq, RelayClock::now(), body}, state_.room, "mac", to, replyLife,
                                RelayRandom::hex(16), phoneKey, &state_.key);
  if (!envelope) return std::unexpected(envelope.error());
  if (auto sent = link.send(*envelope); !sent) return std::unexpected(sent.error());
  return {};
}

}  // namespace VornShared

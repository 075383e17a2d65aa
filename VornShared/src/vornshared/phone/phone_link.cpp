// The room's socket: connecting as the paired device (a relay that doesn't
// know it yet is tried again, unless the Mac closed the room it was in), the push token,
// stopping, and the one path the phone's messages leave by once paired.
#include "vornshared/phone/phone_session.h"

#include "vornshared/relay/relay_random.h"
#include "vornshared/relay/sealing.h"

namespace VornShared {

PhoneSession::Result<> PhoneSession::connect() {
  return onQueue([this] { return connectNow(); });
}

PhoneSession::Result<> PhoneSession::connectNow() {
  if (!state_) return std::unexpected(PhoneError(PhoneFailure{PhoneFailure::Case::notPaired}));
  stopped_ = false;
  // One link, and so one listener, per session.
  if (link_) {
    link_->close();
    link_.reset();
  }
  auto link = std::make_shared<RelayLink>(state_->relay, state_->room, RelayLinkOptions{trust_, waitClock_});
  if (auto joined = link->connect(state_->deviceId, state_->token); !joined) {
    if (joined.error().kind != RelayLinkError::Case::notAllowed) return std::unexpected(PhoneError(joined.error()));
    // A relay that restarted knows no room until the Mac opens its own
    // again: the pairing is kept. A room its Mac closed while this phone was
    // in it is the Mac's removal, as its revoke is.
    if (!roomClosed_) return std::unexpected(PhoneError(PhoneFailure{PhoneFailure::Case::unknownToRelay}));
    if (auto forgot = forgetNow(); !forgot) return forgot;
    removed_ = true;
    changes_.signal();
    return std::unexpected(PhoneError(PhoneFailure{PhoneFailure::Case::removed}));
  }
  roomClosed_ = false;
  link_ = link;
  changes_.signal();
  announcedSignal_.notify_all();  // the listener takes the new link
  if (pushToken_) (void)link->setPushToken(pushToken_->first, pushToken_->second);
  return {};
}

void PhoneSession::setPushToken(std::string token, PushEnvironment environment) {
  onQueue([&] {
    if (pushToken_ && pushToken_->first == token && pushToken_->second == environment) return;
    pushToken_.emplace(std::move(token), environment);
    if (link_) (void)link_->setPushToken(pushToken_->first, pushToken_->second);
  });
}

void PhoneSession::stop() {
  onQueue([this] { stopNow(); });
}

void PhoneSession::stopNow() {
  stopped_ = true;
  if (!link_) return;
  link_->close();
  link_.reset();
}

PhoneSession::Result<> PhoneSession::sendSealedNow(std::string_view bytes) {
  if (auto failure = unpaired()) return std::unexpected(PhoneError(*failure));
  if (!link_) {
    if (auto connected = connectNow(); !connected) return connected;
    if (!link_ || !state_) return std::unexpected(PhoneError(PhoneFailure{PhoneFailure::Case::notPaired}));
  }
  lastEnvelope_ = RelayRandom::hex(16);
  auto ttl = static_cast<std::uint64_t>(std::max<std::int64_t>(hold_, 0));
  auto envelope = Sealing::sealBytes(bytes, state_->room, state_->deviceId, "mac", ttl, *lastEnvelope_, state_->macKey,
                                     &state_->key);
  if (!envelope) return std::unexpected(PhoneError(envelope.error()));
  if (auto sent = link_->send(*envelope); !sent) return std::unexpected(PhoneError(sent.error()));
  return {};
}

}  // namespace VornShared

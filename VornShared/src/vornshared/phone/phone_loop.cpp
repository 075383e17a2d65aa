// The room's events as the phone takes them: envelopes from the Mac
// acknowledged, opened and checked against replay, a revoke or rekey aimed
// at this phone, and reconnecting after the relay drops the socket.
#include "vornshared/phone/phone_session.h"

#include "vornshared/relay/sealing.h"

namespace VornShared {

void PhoneSession::listen() {
  while (!closing_) {
    auto link = onQueue([this] { return link_; });
    if (!link) {
      std::unique_lock guard(announced_);
      if (!closing_) announcedSignal_.wait_for(guard, std::chrono::milliseconds(200));
      continue;
    }
    auto event = link->events().next(std::chrono::milliseconds(200));
    if (!event && link->events().ended()) event = RelayEvent{RelayEvent::closed{}};
    if (event && handle(*event, link) == Next::reconnect) reconnect();
  }
}

PhoneSession::Next PhoneSession::handle(const RelayEvent& event, const std::shared_ptr<RelayLink>& link) {
  return onQueue([&] {
    // Only the session's own link is served: a stop, forget, rekey or newer connection took over.
    if (link_ != link) return Next::end;
    if (const auto* queued = std::get_if<RelayEvent::queued>(&event.value)) {
      queuedAt_[queued->id] = waitClock_->now();
      peerAway_ = true;
      announce();
    } else if (const auto* host = std::get_if<RelayEvent::host>(&event.value)) {
      presence_ = host->presence;
      announce();
    } else if (const auto* delivered = std::get_if<RelayEvent::deliver>(&event.value)) {
      return takeEnvelope(delivered->envelope, link);
    } else if (const auto* closed = std::get_if<RelayEvent::closed>(&event.value)) {
      link_.reset();
      changes_.signal();
      roomClosed_ = closed->code == RelayClose::roomClosed;
      if (closed->code == RelayClose::revoked) {
        if (forgetNow()) {
          removed_ = true;
          changes_.signal();
        }
        return Next::end;
      }
      return stopped_ || link_ || !state_ ? Next::end : Next::reconnect;
    }
    return Next::goOn;
  });
}

PhoneSession::Next PhoneSession::takeEnvelope(const Envelope& envelope, const std::shared_ptr<RelayLink>& link) {
  if (envelope.from != "mac" || !state_) return Next::goOn;
  const State seen = *state_;
  // Acknowledged before opening: one that doesn't open mustn't come back.
  (void)link->ack(envelope.id);
  auto bytes = Sealing::openBytes(envelope, seen.key, &seen.macKey);
  if (!bytes) return Next::goOn;
  auto message = RelayMessage::from(*bytes);
  if (!message || message->seq <= seen.macSeq) return Next::goOn;
  peerAway_ = false;
  // Saved before the message is acted on, so a replay after a crash is refused too.
  if (state_) {
    state_->macSeq = message->seq;
    (void)state_->save(store_);
  }
  if (const auto* revoke = std::get_if<Revoke>(&message->body); revoke && revoke->deviceId == seen.deviceId) {
    if (forgetNow()) {
      removed_ = true;
      changes_.signal();
    }
    return Next::end;
  }
  const auto* moved = std::get_if<Rekey>(&message->body);
  bool forUs = moved && moved->deviceId == seen.deviceId;
  if (forUs && rekey(*moved, link)) return Next::end;
  if (!forUs) takeMessage(message->body);
  announce();
  return Next::goOn;
}

bool PhoneSession::rekey(const Rekey& rekey, const std::shared_ptr<RelayLink>& link) {
  auto macKey = Sealing::keyOf(rekey.macKey);
  if (!macKey || !state_) return false;
  state_->macKey = *macKey;
  state_->room = rekey.room;
  (void)state_->save(store_);
  if (link_ == link) link_.reset();
  link->close();
  (void)connectNow();
  announce();
  return true;
}

void PhoneSession::reconnect() {
  for (auto wait = std::chrono::duration_cast<std::chrono::seconds>(firstRetry);;
       wait = std::min<std::chrono::seconds>(wait * 2, lastRetry)) {
    pause(wait);
    if (closing_) return;
    bool again = onQueue([this] {
      if (stopped_ || link_ || !state_) return false;
      auto connected = connectNow();
      if (!connected && isFailure(connected.error(), PhoneFailure::Case::removed)) return false;
      return !stopped_ && !link_ && state_.has_value();
    });
    if (!again) return;
  }
}

void PhoneSession::pause(clocks::Duration wait) {
  // In steps, so that a session being let go needn't wait out a long pause.
  for (clocks::Duration left = wait; left > clocks::Duration::zero() && !closing_;) {
    clocks::Duration step = std::min<clocks::Duration>(left, std::chrono::seconds(1));
    waitClock_->sleep(step);
    left -= step;
  }
}

}  // namespace VornShared

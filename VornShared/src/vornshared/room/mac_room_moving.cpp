// Dropping phones and moving the room: a dropped phone still knows the
// room's id and the Mac's key, so every drop makes a new room and tells the
// kept phones where it went through the old one, which stays open as a
// retired room until they all came or 30 days passed.
#include "vornshared/room/mac_room.h"

#include "common/base64.h"
#include "vornshared/relay/relay_random.h"
#include "vornshared/relay/sealing.h"

#include <algorithm>

namespace VornShared {
namespace {

constexpr std::string_view unseenReason = "not seen for 30 days";
constexpr std::string_view movedReason = "the room moved";

}  // namespace

// An unknown id fails before anything is sent or changed.
std::expected<void, MacRoomFailure> MacRoom::remove(std::string_view deviceId, std::string_view reason) {
  return queue_->sync([&]() -> std::expected<void, MacRoomFailure> {
    if (!device(deviceId)) return std::unexpected(MacRoomError{MacRoomError::Case::noSuchDevice});
    return dropDevices({std::string(deviceId)}, reason);
  });
}

// Times only move forward and unknown ids are passed over. One save covers the whole batch, and
// none is made when nothing rose.
void MacRoom::noteSeen(const std::map<std::string, std::int64_t>& seen) {
  bool rose = false;
  for (const auto& [id, at] : seen) {
    auto found =
        std::find_if(state_.devices.begin(), state_.devices.end(), [&](const Device& d) { return d.id == id; });
    if (found != state_.devices.end() && found->lastSeen < at) {
      found->lastSeen = at;
      rose = true;
    }
  }
  if (rose) save();
}

// Collects every overdue phone first, so that dropping several moves the room only once.
void MacRoom::retireUnseen() {
  auto now = clock_();
  std::vector<std::string> unseen;
  for (const auto& d : state_.devices)
    if (now - std::max(d.lastSeen, d.pairedAt) > unseenLimit) unseen.push_back(d.id);
  if (!unseen.empty()) dropDevices(unseen, unseenReason);
}

// The order matters: revokes go out first, then the new room is stored, and only then are the
// links swapped and the kept phones sent on.
std::expected<void, MacRoomFailure> MacRoom::dropDevices(const std::vector<std::string>& ids, std::string_view reason) {
  auto old = state_;
  auto oldLink = link_;
  std::vector<Device> dropped, kept;
  for (const auto& d : old.devices)
    (std::find(ids.begin(), ids.end(), d.id) != ids.end() ? dropped : kept).push_back(d);

  std::vector<Outgoing> revokes;
  for (const auto& d : dropped) revokes.push_back({Revoke{d.id, std::string(reason)}, d, std::nullopt});
  // Sent before the room, its key and its link are replaced. Dropped phones aren't in the new
  // waiting list, so no Rekey follows.
  sendNow(revokes);
  for (const auto& d : dropped) {
    if (oldLink) oldLink->removeDevice(d.id);
    for (auto& [room, link] : retiredLinks_) link->removeDevice(d.id);
  }

  auto fresh = State::fresh();
  // Worked out before state_ changes, so an unusable key leaves the old room in place.
  auto publicKey = hpke::public_of(fresh.key);
  if (!publicKey) return std::unexpected(hpke::Error::unusable_key);
  std::vector<std::string> keptIds;
  for (const auto& d : kept) keptIds.push_back(d.id);
  // Taken after the revokes, so going back on a failed save keeps anything that sending them
  // changed in state_.
  auto before = state_;
  // A dropped phone will never come, and its id would hold older retired rooms open until their
  // time ran out.
  for (auto& retired : state_.retired)
    if (retired.waiting)
      std::erase_if(*retired.waiting,
                    [&](const std::string& id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); });
  // The old key is kept because the waiting phones still know only that one, and sendRekey seals
  // with it.
  state_.retired.push_back({old.room, old.ownerSecret, clock_() + unseenLimit, old.key, keptIds});
  state_.room = fresh.room;
  state_.ownerSecret = fresh.ownerSecret;
  state_.key = fresh.key;
  state_.devices = kept;
  // The new room is taken only once it is stored: a room made again from
  // the store is the one the phones are told of.
  if (auto saved = save(); !saved) {
    state_ = std::move(before);
    return std::unexpected(saved.error());
  }
  publicKey_ = *publicKey;
  // Made for the old key; a phone holding it can't pair any more.
  otc_.reset();

  // Emptied first, so the check in the loop below sees only a link made for the new room.
  link_.reset();
  if (oldLink) oldLink->close();
  // The new room is already stored, so a failure from here on doesn't bring the old one back.
  if (auto opened = openRoom(); !opened) return std::unexpected(opened.error());
  for (const auto& d : kept) {
    if (!link_) break;
    if (auto added = link_->addDevice(d.id, d.tokenHash, d.pushToken); !added) return std::unexpected(added.error());
  }
  // Closing comes first, so a room with nobody left to wait for isn't connected to again.
  closeRetired();
  reachRetired();
  changes_.signal();
  return {};
}

// Walks a copy, because the loop erases from the state's own list.
void MacRoom::closeRetired() {
  auto now = clock_();
  for (const auto& retired : std::vector<Retired>(state_.retired)) {
    // Stays open only before its end time and while someone is waited for. A missing waiting list
    // counts as nobody.
    if (now < retired.until && retired.waiting && !retired.waiting->empty()) continue;
    if (auto open = retiredLinks_.find(retired.room); open != retiredLinks_.end()) {
      open->second->close();
      retiredLinks_.erase(open);
    }
    // Gone from the state whether the relay takes the close or not.
    makeLink(retired.room)->closeRoom(retired.ownerSecret);
    std::erase_if(state_.retired, [&](const Retired& r) { return r.room == retired.room; });
    save();
  }
}

// Connects to each retired room that still waits for a phone and has no open link. It can be
// called again at any time; a room that didn't connect is tried at the next call.
void MacRoom::reachRetired() {
  for (const auto& retired : std::vector<Retired>(state_.retired)) {
    if (!retired.waiting || retired.waiting->empty() || retiredLinks_.contains(retired.room)) continue;
    auto link = makeLink(retired.room);
    if (!link->connect("mac", retired.ownerSecret)) continue;
    // Registered before sendRekey, which looks the link up here.
    retiredLinks_[retired.room] = link;
    tasks_.start([this, link, room = retired.room] { listenRetired(link, room); });
    for (const auto& id : *retired.waiting) sendRekey(id, retired.room);
  }
}

// Runs as a task of its own for one link and handles each event on the queue. It ends when its
// link is no longer the registered one or the room is closing.
void MacRoom::listenRetired(std::shared_ptr<RelayLink> link, std::string room) {
  enum class Then { goOn, end, reconnect };
  for (;;) {
    // The short wait lets a quiet link notice closing_ within about half a second.
    auto event = link->events().next(std::chrono::milliseconds(500));
    if (!event) {
      if (link->events().ended() || closing_) return;
      continue;
    }
    auto then = queue_->sync([&] {
      auto mine = retiredLinks_.find(room);
      // The pointer is compared too, so an old listener can't erase a newer link to the same room.
      if (mine == retiredLinks_.end() || mine->second != link) return Then::end;
      if (const auto* seen = std::get_if<RelayEvent::seen>(&event->value)) {
        // A phone still waited for has shown up in the old room, so it is told again where to go.
        sendRekey(seen->deviceId, room);
      } else if (const auto* delivered = std::get_if<RelayEvent::deliver>(&event->value)) {
        // Messages sent to the old room are acknowledged without being opened.
        link->ack(delivered->envelope.id);
      } else if (std::holds_alternative<RelayEvent::closed>(event->value)) {
        retiredLinks_.erase(mine);
        return stopped_ ? Then::end : Then::reconnect;
      }
      return Then::goOn;
    });
    if (then == Then::goOn) continue;
    if (then == Then::reconnect) {
      // Waits off the queue, so the room may stop meanwhile; that is why both flags are read again
      // below.
      waitOnClock(firstRetry);
      queue_->sync([&] {
        // Opens a new link with its own listener, and this one then returns.
        if (!stopped_ && !closing_) reachRetired();
      });
    }
    return;
  }
}

// Tells one phone the new room and the new public key. The phone stays on the waiting list, so
// this can repeat until stopWaiting takes it off.
void MacRoom::sendRekey(std::string_view deviceId, std::string_view room) {
  auto retired =
      std::find_if(state_.retired.begin(), state_.retired.end(), [&](const Retired& r) { return r.room == room; });
  if (retired == state_.retired.end() || !retired->key || !retired->waiting ||
      std::find(retired->waiting->begin(), retired->waiting->end(), deviceId) == retired->waiting->end())
    return;
  auto oldKey = *retired->key;
  auto phone = device(deviceId);
  auto link = retiredLinks_.find(std::string(room));
  if (!phone || link == retiredLinks_.end() || !hpke::public_of(oldKey)) return;
  auto to = *phone;
  auto seq = takeNumbers();
  if (!seq) return;
  Rekey body{to.id, std::string(movedReason), base64::encode(std::span<const uint8_t>(publicKey_)), state_.room};
  // Addressed to the old room and sealed with its key, the only one the phone can check it against
  // so far.
  auto envelope = Sealing::seal({*seq, RelayClock::now(), body}, room, "mac", to.id, retiredFor, RelayRandom::hex(16),
                                to.hpkeKey, &oldKey);
  if (envelope) link->second->send(*envelope);
}

// After several moves a phone may be awaited in more than one old room, so it is taken off every
// list. Rooms left with nobody are then closed.
void MacRoom::stopWaiting(std::string_view deviceId) {
  bool waited = false;
  for (auto& retired : state_.retired)
    if (retired.waiting && std::erase(*retired.waiting, deviceId) > 0) waited = true;
  if (!waited) return;
  save();
  closeRetired();
}

}  // namespace VornShared

/*
 * Keeps the Mac's room running: it loads or creates the state, opens a RelayLink, listens to it on
 * a thread of its own and sends sealed messages to the phones. Each loop waits for events off the
 * queue, has handle judge them on it, and then passes a phone's message to takeMessage off it
 * again. The link_ pointer ties the parts together: a loop whose link is no longer link_ ends, and
 * sends fail while it is empty. Outgoing messages pass through takeNumbers, so a number is saved
 * before its message leaves. Functions that enter the queue with sync must not be called from a
 * step already on it.
 */
#include "vornshared/room/mac_room.h"

#include "common/base64.h"
#include "vornshared/relay/relay_random.h"
#include "vornshared/relay/sealing.h"
#include "vornshared/words/localized.h"

#include <algorithm>
#include <future>

namespace VornShared {
namespace {

// The relay's address as an invite carries it: host, and ":" and the port when it names one.
std::string hostOf(std::string_view url) {
  if (auto scheme = url.find("://"); scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  return std::string(url.substr(0, url.find('/')));
}

// What the room acts on. The rest (ready, queued, added, removed, error,
// host) only answer what the room did and change nothing.
bool actedOn(const RelayEvent& event) {
  // This list has to match the branches of handle: an event handled there but not named here is
  // dropped by listen before it gets that far.
  return std::holds_alternative<RelayEvent::deliver>(event.value) ||
         std::holds_alternative<RelayEvent::seen>(event.value) ||
         std::holds_alternative<RelayEvent::devices>(event.value) ||
         std::holds_alternative<RelayEvent::closed>(event.value);
}

}  // namespace

// The 3 in the first text is written out, so it has to change together with maxDevices.
std::string MacRoomError::text() const {
  switch (kind) {
    case Case::full:
      return L("This Mac already has 3 iPhones paired. Remove one in Vorn's Settings › iPhone, then pair again.");
    case Case::noSuchDevice:
      return L("That iPhone isn't paired.");
  }
  return {};
}

// Signals that nobody has taken yet merge: three in a row make one wait return true, and the next
// one waits again. The lock is let go before notifying, so a woken waiter needn't block on it.
void RoomChanges::signal() {
  {
    std::lock_guard guard(lock_);
    pending_ = true;
  }
  arrived_.notify_all();
}

bool RoomChanges::wait(std::chrono::milliseconds wait) {
  std::unique_lock guard(lock_);
  // The predicate covers a signal that came before the wait began as well as a wake-up without
  // one. With several waiters only one takes the signal.
  if (!arrived_.wait_for(guard, wait, [&] { return pending_; })) return false;
  pending_ = false;
  return true;
}

// Finished threads are joined here first, so a room that reopens many times doesn't pile them up.
// A task may itself lead to a call of start: its own flag is still false then, so it is never
// asked to join itself.
void MacRoom::Tasks::start(std::function<void()> work) {
  std::lock_guard guard(lock_);
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    if (!*it->done) {
      ++it;
      continue;
    }
    it->thread.join();
    it = tasks_.erase(it);
  }
  // Shared by the thread and its list entry. It is set as the last act of the work, so joining a
  // thread whose flag is true hardly waits.
  auto done = std::make_shared<std::atomic<bool>>(false);
  tasks_.push_back({std::thread([work = std::move(work), done] {
                      work();
                      *done = true;
                    }),
                    done});
}

// Joins outside the lock, because a task still running may call start and would otherwise block
// for good. What it adds meanwhile is picked up by the next round, until a round finds nothing.
void MacRoom::Tasks::joinAll() {
  for (;;) {
    std::list<Task> taken;
    {
      std::lock_guard guard(lock_);
      taken.swap(tasks_);
    }
    if (taken.empty()) return;
    for (auto& task : taken) task.thread.join();
  }
}

// The store and the core are held by reference and must outlive the room. hostOf reads the member
// relay_, as the parameter has been moved from by then, so relay_ must stay declared before
// relayHost_.
MacRoom::MacRoom(SecretStore& store, State state, std::string relay, std::string macName, PhoneAnswering& core,
                 RelayClock::Source clock, Allow allow, Options options)
    : store_(store),
      state_(std::move(state)),
      relay_(std::move(relay)),
      relayHost_(hostOf(relay_)),
      macName_(std::move(macName)),
      core_(core),
      clock_(std::move(clock)),
      allow_(std::move(allow)),
      options_(std::move(options)),
      queue_(std::make_unique<SerialQueue>("dev.vorn.room")) {}

std::expected<std::unique_ptr<MacRoom>, SecretJSONError> MacRoom::make(SecretStore& store, std::string relay,
                                                                       std::string macName, PhoneAnswering& core,
                                                                       RelayClock::Source clock, Allow allow,
                                                                       Options options) {
  auto loaded = State::load(store);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  State state;
  // An empty optional means the store was read but holds no room; only then is a fresh one made,
  // so a failed read never replaces a saved room.
  if (*loaded) {
    state = std::move(**loaded);
  } else {
    state = State::fresh();
    if (auto saved = state.save(store); !saved) return std::unexpected(SecretJSONError(saved.error()));
  }
  // The public key isn't loaded but worked out from the private one at each start, which also
  // rejects a saved key that can't be used.
  auto publicKey = hpke::public_of(state.key);
  if (!publicKey) return std::unexpected(SecretJSONError(DecodeError{"key", "isn't an X25519 private key"}));
  std::unique_ptr<MacRoom> room(new MacRoom(store, std::move(state), std::move(relay), std::move(macName), core,
                                            std::move(clock), std::move(allow), std::move(options)));
  room->publicKey_ = *publicKey;
  return room;
}

// The order matters: closing_ ends the waits and stops a reopening, stopNow closes the links on
// the queue, and only then are the threads joined. Joining on the queue would deadlock, since the
// loops need it for their own steps.
MacRoom::~MacRoom() {
  closing_ = true;
  queue_->sync([&] { stopNow(); });
  tasks_.joinAll();
}

// The signal goes out whether or not the save worked; the failure is left to the caller.
std::expected<void, KeyStoreError> MacRoom::save() {
  auto saved = state_.save(store_);
  changes_.signal();
  return saved;
}

std::expected<std::uint64_t, KeyStoreError> MacRoom::takeNumbers(std::uint64_t count,
                                                                 const std::function<void(std::uint64_t)>& meanwhile) {
  // A number counts as used once it is saved: a room made again from the
  // store must never number a message a phone has already seen.
  auto next = state_;
  // With seq at 41 and a count of 3, next.seq becomes 44 and first is 42, so the caller owns 42 to
  // 44. The change is made on a copy, and meanwhile must not alter state_, as the copy being saved
  // would miss it.
  next.seq += count;
  const std::uint64_t first = state_.seq + 1;
  std::expected<void, KeyStoreError> saved;
  if (meanwhile) {
    // The save waits on the disk, on a thread kept for it; the work meant
    // for after it goes on beside it.
    std::packaged_task<std::expected<void, KeyStoreError>()> saving([&] { return next.save(store_); });
    auto done = saving.get_future();
    // The job refers to saving and next on this stack frame, so done.get() has to be reached
    // before the function returns.
    saves_->post([&saving] { saving(); });
    meanwhile(first);
    saved = done.get();
  } else {
    saved = next.save(store_);
  }
  changes_.signal();
  if (!saved) return std::unexpected(saved.error());
  // Moved on only after a good save. After a failed one the next call hands out the same numbers
  // again, which the callers must not have sent.
  state_.seq = next.seq;
  return first;
}

std::shared_ptr<RelayLink> MacRoom::makeLink(const std::string& room) const {
  return std::make_shared<RelayLink>(relay_, room, RelayLinkOptions{options_.trust, options_.waits});
}

// The pointer reaches into state_.devices and holds only until that vector changes, so use it
// within the same queue step and copy the device to keep it longer.
const MacRoom::Device* MacRoom::device(std::string_view id) const {
  auto found = std::find_if(state_.devices.begin(), state_.devices.end(), [&](const Device& d) { return d.id == id; });
  return found == state_.devices.end() ? nullptr : &*found;
}

std::expected<void, MacRoomFailure> MacRoom::sendNow(const RelayMessage::Body& body, const Device& device,
                                                     const std::optional<PushNotice>& push) {
  return sendNow({Outgoing{body, device, push}});
}

std::expected<void, MacRoomFailure> MacRoom::sendNow(const std::vector<Outgoing>& messages) {
  if (messages.empty()) return {};
  // Checked before any number is taken, so sending without a link costs neither a number nor a
  // save.
  if (!link_) return std::unexpected(RelayLinkError{RelayLinkError::Case::notReady});
  // Sealed while their numbers are saved, they leave only once the save is
  // through: a failed save sends nothing.
  std::vector<std::expected<Sealed, MacRoomFailure>> sealed;
  auto first = takeNumbers(messages.size(), [&](std::uint64_t first) {
    for (std::size_t i = 0; i < messages.size(); ++i) sealed.push_back(sealedFor(first + i, messages[i]));
  });
  if (!first) return std::unexpected(first.error());
  std::expected<void, MacRoomFailure> result;
  // A message that couldn't be sealed still uses up its number: if the second of 42 to 44 fails,
  // 42 and 44 go out and the gap stays.
  for (auto& message : sealed) {
    std::expected<void, MacRoomFailure> sent;
    if (!message)
      sent = std::unexpected(std::move(message.error()));
    else if (auto relayed = link_->send(message->envelope, message->push); !relayed)
      sent = std::unexpected(relayed.error());
    if (!sent && result) result = std::move(sent);
  }
  return result;
}

std::expected<MacRoom::Sealed, MacRoomFailure> MacRoom::sealedFor(std::uint64_t seq, const Outgoing& message) const {
  auto sealed = [&](std::uint64_t number, RelayMessage::Body what) {
    return Sealing::seal({number, RelayClock::now(), std::move(what)}, state_.room, "mac", message.device.id,
                         answerWindow, RelayRandom::hex(16), message.device.hpkeKey, &state_.key);
  };
  auto envelope = sealed(seq, message.body);
  if (!envelope) return std::unexpected(envelope.error());
  std::optional<PushRequest> request;
  // The notice is sealed as a message of its own under number 0, which takeNumbers doesn't hand
  // out, so it uses none of the room's numbers. If sealing it fails, the whole message fails and
  // isn't sent without its notice.
  if (message.push) {
    auto notice = sealed(0, *message.push);
    if (!notice) return std::unexpected(notice.error());
    request = PushRequest{std::move(*notice), PushNotice::collapseId(message.push->questionId)};
  }
  return Sealed{std::move(*envelope), std::move(request)};
}

// The flag is cleared first, or a lost socket would end the new loop instead of reopening the
// room. A failed opening returns before upkeep, so this call drops no phone while the relay is out
// of reach.
std::expected<void, RelayLinkError> MacRoom::start() {
  return queue_->sync([&]() -> std::expected<void, RelayLinkError> {
    stopped_ = false;
    if (auto opened = openRoom(); !opened) return opened;
    upkeep();
    reachRetired();
    return {};
  });
}

void MacRoom::stop() {
  queue_->sync([&] { stopNow(); });
}

// Emptying link_ is what ends a loop that still has events to read, and stopped_ keeps a waiting
// reopen from opening the room again. Calling it twice does no harm.
void MacRoom::stopNow() {
  stopped_ = true;
  if (link_) link_->close();
  link_.reset();
  for (auto& [room, link] : retiredLinks_) link->close();
  retiredLinks_.clear();
}

void MacRoom::housekeeping() {
  queue_->sync([&] { upkeep(); });
}

// Already on the queue, so start can call it within its own step; housekeeping is the way in from
// outside.
void MacRoom::upkeep() {
  retireUnseen();
  closeRetired();
}

// The rooms are closed before the state is deleted because the owner secrets needed for closing
// are kept in it. What closeRoom returns is ignored, and the state is deleted even when it
// couldn't be loaded.
void MacRoom::forget(SecretStore& store, const std::string& relay, const Options& options) {
  if (auto loaded = State::load(store); loaded && *loaded) {
    RelayLinkOptions linkOptions{options.trust, options.waits};
    RelayLink(relay, (*loaded)->room, linkOptions).closeRoom((*loaded)->ownerSecret);
    for (const auto& retired : (*loaded)->retired)
      RelayLink(relay, retired.room, linkOptions).closeRoom(retired.ownerSecret);
  }
  store.delete_(account);
}

// link_ is set only once both opening and joining have worked, so a failure leaves it as it was.
// The loop gets its own share of the link and can compare it with link_ later.
std::expected<void, RelayLinkError> MacRoom::openRoom() {
  auto link = makeLink(state_.room);
  if (auto opened = link->open(state_.ownerSecret); !opened) return opened;
  if (auto joined = link->connect("mac", state_.ownerSecret); !joined) return joined;
  link_ = link;
  tasks_.start([this, link] { listen(link); });
  return {};
}

void MacRoom::listen(std::shared_ptr<RelayLink> link) {
  for (;;) {
    // The short wait lets the loop notice closing_ within half a second even when no events come.
    auto event = link->events().next(std::chrono::milliseconds(500));
    if (!event) {
      if (link->events().ended() || closing_) return;
      continue;
    }
    // Passed over here, off the queue: the relay answers every send, and the
    // next send shouldn't queue behind a hop that changes nothing.
    if (!actedOn(*event)) continue;
    // Filled by handle with a copy of the sender, so it stays readable off the queue even if the
    // phone is dropped meanwhile. It is new for each event, so no sender carries over.
    std::optional<Device> from;
    switch (queue_->sync([&] { return handle(*event, link, from); })) {
      case Next::goOn:
        // A phone's messages are taken in arrival order, off the queue: they wait for the core.
        if (from) takeMessage(std::get<RelayEvent::deliver>(event->value).envelope, *from);
        continue;
      case Next::end:
        return;
      case Next::reopen:
        // Runs on this thread, which ends afterwards: a successful openRoom has started a new loop
        // for the new link.
        reopen();
        return;
    }
  }
}

MacRoom::Next MacRoom::handle(const RelayEvent& event, const std::shared_ptr<RelayLink>& link,
                              std::optional<Device>& from) {
  // A loop ends at the first event after its room was stopped, moved or reopened.
  if (link_ != link) return Next::end;
  if (const auto* delivered = std::get_if<RelayEvent::deliver>(&event.value)) {
    const auto& envelope = delivered->envelope;
    // Acknowledged before the sender is looked at, so an envelope from an unknown one is
    // acknowledged too and then dropped.
    link->ack(envelope.id);
    if (envelope.from.starts_with("pairing:")) {
      takePairRequest(envelope, link);
    } else if (const Device* sender = device(envelope.from)) {
      from = *sender;
    }
  } else if (const auto* seen = std::get_if<RelayEvent::seen>(&event.value)) {
    noteSeen({{seen->deviceId, seen->at}});
    stopWaiting(seen->deviceId);
    catchUp(seen->deviceId);
  } else if (const auto* devices = std::get_if<RelayEvent::devices>(&event.value)) {
    noteSeen(devices->lastSeen);
    // A relay that lost its rooms knows none of the phones: they are still
    // paired with this Mac, so they are added again and can come back.
    for (const auto& d : state_.devices)
      if (!devices->lastSeen.contains(d.id)) (void)link->addDevice(d.id, d.tokenHash, d.pushToken);
  } else if (std::holds_alternative<RelayEvent::closed>(event.value)) {
    if (stopped_) return Next::end;
    // Emptied before the wait for reopening, so linked() says false and sends fail with notReady
    // in the meantime.
    link_.reset();
    return Next::reopen;
  }
  return Next::goOn;
}

void MacRoom::reopen() {
  // The pauses are 3, 6, 12, 24, 48, 96 and 192 seconds, then 300 each time, as twice 192 is over
  // the limit. The first pause comes before the first try.
  for (auto wait = firstRetry;; wait = std::min(wait * 2, lastRetry)) {
    waitOnClock(wait);
    bool again = queue_->sync([&] {
      if (stopped_ || closing_) return false;
      // Its result isn't needed: after a failure link_ is still empty, and that is what asks for
      // another round.
      openRoom();
      // A reopened room has a loop of its own.
      return !stopped_ && !link_;
    });
    if (!again) return;
  }
}

void MacRoom::waitOnClock(std::chrono::seconds wait) {
  // In steps, so that a room being let go needn't wait out a long pause.
  for (clocks::Duration left = wait; left > clocks::Duration::zero() && !closing_;) {
    clocks::Duration step = std::min<clocks::Duration>(left, std::chrono::seconds(1));
    options_.waits->sleep(step);
    left -= step;
  }
}

bool MacRoom::linked() {
  return queue_->sync([&] { return link_ != nullptr; });
}

std::string MacRoom::room() {
  return queue_->sync([&] { return state_.room; });
}

hpke::Key MacRoom::macPublicKey() {
  return queue_->sync([&] { return publicKey_; });
}

std::vector<MacRoom::Device> MacRoom::devices() {
  return queue_->sync([&] {
    auto devices = state_.devices;
    // Sorts a copy, so the saved order that phoneKeys follows stays as it is; phones with equal
    // pairing times keep their saved order.
    std::stable_sort(devices.begin(), devices.end(),
                     [](const Device& a, const Device& b) { return a.pairedAt < b.pairedAt; });
    return devices;
  });
}

bool MacRoom::isFull() {
  return queue_->sync([&] { return state_.devices.size() >= maxDevices; });
}

std::vector<MacRoom::Device> MacRoom::paired() {
  return queue_->sync([&] { return paired_; });
}

std::vector<MacRoom::PhoneKeys> MacRoom::phoneKeys() {
  return queue_->sync([&] {
    std::vector<PhoneKeys> keys;
    for (const auto& d : state_.devices)
      keys.push_back({d.id, d.name, base64::encode(std::span<const uint8_t>(d.hpkeKey)), base64::encode(d.signingKey)});
    return keys;
  });
}

std::expected<void, MacRoomFailure> MacRoom::offerHost(const HostOffer& offer, std::string_view toDevice) {
  return queue_->sync([&]() -> std::expected<void, MacRoomFailure> {
    const Device* to = device(toDevice);
    if (!to) return std::unexpected(MacRoomError{MacRoomError::Case::noSuchDevice});
    // The device is copied because the pointer from device() reaches into the room's state.
    return sendNow(offer, Device(*to), std::nullopt);
  });
}

// All the messages go out as one batch, so three phones cost one save and get three numbers in a
// row. A device id that matches no phone leaves the batch empty, which sends and saves nothing.
// Failures aren't reported to the caller.
void MacRoom::hostRemoved(std::string_view room, const std::optional<std::string>& toDevice) {
  queue_->sync([&] {
    std::vector<Outgoing> messages;
    for (const auto& d : state_.devices)
      if (!toDevice || d.id == *toDevice) messages.push_back({HostRemoved{std::string(room)}, d, std::nullopt});
    sendNow(messages);
  });
}

// phoneKeys enters the queue by itself and the rest works on its copy, so this must not be called
// from a queue step.
std::vector<CloudRoomPhone> MacRoom::phones() {
  std::vector<CloudRoomPhone> phones;
  for (auto& keys : phoneKeys())
    phones.push_back({keys.deviceId, {keys.deviceName, keys.hpkeKey, keys.signingKey, std::nullopt, std::nullopt}});
  return phones;
}

std::expected<void, MacRoomFailure> MacRoom::offer(const HostOffer& offer, std::string_view deviceId) {
  return offerHost(offer, deviceId);
}

void MacRoom::removed(std::string_view room) { hostRemoved(room); }

}  // namespace VornShared

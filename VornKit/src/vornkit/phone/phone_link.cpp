/*
 * Keeps this Mac's room on the relay, through which paired iPhones answer agents, and publishes
 * its state for the screens. Room work is queued on `world_.background` and its results return on
 * `world_.main`, where the published values change. `start` makes the room, `watch` turns its
 * changes into calls of `refresh`, and `apply` publishes the snapshot read. Pairing requests go
 * the other way: the room's thread waits in `ask` while the main side runs `startAsking` and then
 * `decide`. `forget` and `useRelay` are a `stop` followed by a `start`, so those two must tolerate
 * being run repeatedly.
 */
#include "vornkit/phone/phone_link.h"

#include "vornshared/relay/sealing.h"
#include "vornshared/words/localized.h"
#include "vornshared/words/words.h"

#include <boost/url/parse.hpp>

#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace VornKit {

using VornShared::L;

namespace {

// Text of blanks alone gives an empty string; without that early return `first` would be npos and
// `substr` would throw.
std::string trimmed(std::string_view text) {
  const char* blank = " \t\n\r\v\f";
  auto first = text.find_first_not_of(blank);
  if (first == std::string_view::npos) return "";
  auto last = text.find_last_not_of(blank);
  return std::string(text.substr(first, last - first + 1));
}

// Takes the most specific wording there is: the detail, else the status (503 gives "the relay
// answered 503"), else a general sentence.
std::string describe(const VornShared::RelayLinkError& error) {
  if (!error.detail.empty()) return error.detail;
  if (error.status != 0) return "the relay answered " + std::to_string(error.status);
  return L("The relay couldn't be reached.");
}

std::string describe(const VornShared::SecretJSONError& error) {
  if (const auto* store = std::get_if<VornShared::KeyStoreError>(&error)) return store->errorDescription();
  return std::get<VornShared::DecodeError>(error).description();
}

std::string describe(const VornShared::MacRoomFailure& failure) {
  return std::visit(
      [](const auto& error) -> std::string {
        using E = std::decay_t<decltype(error)>;
        // `if constexpr` drops the branches that don't fit the type, so each error needs just the
        // member its own branch calls. A failure of another kind falls through to the last
        // sentence.
        if constexpr (std::is_same_v<E, VornShared::MacRoomError>) return error.text();
        if constexpr (std::is_same_v<E, VornShared::RelayLinkError>) return describe(error);
        if constexpr (std::is_same_v<E, VornShared::KeyStoreError>) return error.errorDescription();
        return L("The message couldn't be sealed.");
      },
      failure);
}

// The first source that exists decides; a value that fails the check leaves no relay.
std::optional<std::string> chosenRelay(const env::Env& env, const VornShared::UserDefaults& defaults,
                                       const VornShared::Bundle& bundle) {
  // A malformed environment value therefore gives no relay even when the defaults hold a good one;
  // it doesn't fall back to the next source.
  if (auto set = env.get("VORN_RELAY_URL")) return PhoneLink::relayURL(*set);
  if (auto stored = defaults.object(PhoneLink::relayKey); stored && stored->is_string())
    return PhoneLink::relayURL(stored->get<std::string>());
  if (auto shipped = bundle.info("VornRelayURL");
      shipped && shipped->is_string() && !shipped->get<std::string>().empty())
    return PhoneLink::relayURL(shipped->get<std::string>());
  return std::nullopt;
}

}  // namespace

// Wraps a callback so that it does nothing once the link is destroyed. The check doesn't keep the
// link alive while `work` runs, so the result has to be called on the thread that destroys the
// link; here that is done by handing it to `world_.main`.
template <class F>
auto PhoneLink::guarded(F work) {
  return [alive = std::weak_ptr<int>(alive_), work = std::move(work)](auto&&... args) mutable {
    if (alive.lock()) work(std::forward<decltype(args)>(args)...);
  };
}

std::string PhoneLink::thisMac() {
  // One byte less than the buffer is offered and the array starts zeroed, so a name that fills it
  // still ends in a zero.
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0 || host[0] == 0) return "Mac";
  return host;
}

std::optional<std::string> PhoneLink::relayURL(std::string_view text) {
  auto url = trimmed(text);
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed || !parsed->has_scheme() || parsed->host().empty()) return std::nullopt;
  if (parsed->scheme() == "https") return url;
  bool here = parsed->host_type() != boost::urls::host_type::ipv6 &&
              (parsed->host() == "127.0.0.1" || parsed->host() == "localhost");
  if (parsed->scheme() == "http" && here) return url;
  return std::nullopt;
}

std::string PhoneLink::line(const VornShared::PhoneAnswerLog& entry) {
  auto label = VornShared::CoreWords::say(entry.outcome.label);
  if (entry.agent) return L("%@, to %@: %@", {entry.device, *entry.agent, label});
  return entry.device + ": " + label;
}

PhoneLink::Words PhoneLink::pairedWords(std::string_view name) {
  return {
      L("A new iPhone was paired with this Mac"),
      L("%@ can now see and answer your agents. If this wasn't you, remove it in Vorn’s Settings › iPhone.", {name})};
}

PhoneLink::PhoneLink(VornShared::SecretStore& store, VornShared::PhoneAnswering& core, std::string macName,
                     VornShared::UserDefaults& defaults, std::optional<std::string> relay, PhoneLinkWorld world)
    : store_(store), core_(core), macName_(std::move(macName)), defaults_(defaults), world_(std::move(world)) {
  // Has to be filled before the next line, which dereferences it. A relay given by the caller is
  // taken as it is; only one from `chosenRelay` goes through `relayURL`.
  if (!world_.bundle) world_.bundle = VornShared::Bundle::main();
  relay_.set(relay ? relay : chosenRelay(*world_.env, defaults_, *world_.bundle));
}

// The watching thread is joined first, as it posts to main. Then a thread still waiting in `ask`
// is released, both by its `Life` and by a refusal, since nobody is left to decide.
PhoneLink::~PhoneLink() {
  endWatching();
  if (life_) life_->over = true;
  if (answer_) answer_->set_value(false);
}

std::string PhoneLink::relayFailure(const std::string& description) const {
  return L("Couldn't reach the relay at %@: %@", {relay_.get().value_or(""), description});
}

// `done` is called when the start has failed too; callers read `phase_` to learn how it went.
// Without a relay it is called before this method returns.
void PhoneLink::start(std::function<void()> done) {
  auto finish = [done] {
    if (done) done();
  };
  if (!relay_.get()) {
    phase_.set({Phase::Case::noRelay, {}});
    return finish();
  }
  phase_.set({Phase::Case::starting, {}});
  // A new `Life` for each start: callbacks of an earlier room keep the one that `stop` marked as
  // over, so they can't put a question through the new room.
  auto life = std::make_shared<Life>();
  life_ = life;
  struct Made {
    std::shared_ptr<VornShared::MacRoom> room;
    std::optional<std::string> failure;
    bool connected = false;
  };
  auto clock = world_.clock;
  auto alive = std::weak_ptr<int>(alive_);
  // Handed to the room, which calls it for a phone that wants to pair; it blocks that thread until
  // there is an answer.
  auto allow = [this, alive, life](const VornShared::PairingAsk& request) {
    // The link may be gone; then nobody can say yes.
    if (!alive.lock() || life->over) return false;
    return ask(request, life);
  };
  auto roomClock = [clock] {
    return std::chrono::duration_cast<std::chrono::seconds>(clock->wall().time_since_epoch()).count();
  };
  world_.background.run(
      [this, relay = *relay_.get(), allow, roomClock]() -> Made {
        auto made = VornShared::MacRoom::make(store_, relay, macName_, core_, roomClock, allow, world_.room);
        if (!made) return {nullptr, describe(made.error()), false};
        std::shared_ptr<VornShared::MacRoom> room = std::move(*made);
        // With no phone paired there is nobody to serve, so the room is made but not started. That
        // is no failure: the phase becomes ready, and `showInvite` starts the room when a code is
        // wanted.
        if (room->devices().empty()) return {room, std::nullopt, false};
        if (auto started = room->start(); !started) return {room, describe(started.error()), false};
        return {room, std::nullopt, true};
      },
      world_.main, guarded([this, finish](Made made) {
        // Kept even when starting failed, so that `showInvite` can try the same room again; it is
        // null when the room couldn't be made. `watch` uses it and is therefore reached only
        // without a failure.
        room_ = made.room;
        if (made.connected) connected_.set(true);
        if (made.failure) {
          phase_.set(Phase::failed(relayFailure(*made.failure)));
          return finish();
        }
        phase_.set({Phase::Case::ready, {}});
        watch();
        finish();
      }));
}

void PhoneLink::watch() {
  // Assigning to a `std::thread` that is still joinable ends the process, so an earlier watch must
  // be joined first.
  endWatching();
  auto room = room_;
  auto ends = std::make_shared<std::atomic<bool>>(false);
  watchingEnds_ = ends;
  // Publishes the present state now; the thread reports just later changes.
  refresh();
  auto& main = world_.main;
  watching_ = std::thread([room, ends, &main, tell = guarded([this] { refresh(); })]() mutable {
    // The wait is cut into 200 ms pieces so that the flag is seen soon: that bounds how long
    // `endWatching` is held up by its join. The thread touches no field of the link and only posts
    // to main.
    while (!*ends)
      if (room->changes().wait(std::chrono::milliseconds(200))) main.post(tell);
  });
  auto& background = world_.background;
  // Held weakly: the clock keeps its timers, and the room keeps the clock.
  daily_ = world_.clock->every(upkeepEvery, [weak = std::weak_ptr(room), &background] {
    // Does nothing once the room is gone. Otherwise the queued job holds the room until its
    // housekeeping is done.
    if (auto room = weak.lock()) background.run([room] { room->housekeeping(); });
  });
}

void PhoneLink::endWatching() {
  // Must be set before the join, which would otherwise wait for a loop that doesn't end. Each step
  // here checks what exists, so a second call is harmless.
  if (watchingEnds_) *watchingEnds_ = true;
  if (watching_.joinable()) watching_.join();
  watchingEnds_.reset();
  if (daily_) daily_->cancel();
  daily_.reset();
}

void PhoneLink::refresh() {
  // A refresh posted by the watching thread can still arrive after `stop` has taken the room.
  if (!room_) return;
  auto room = room_;
  // Snapshots are read on two threads and may come back out of order: one
  // asked for before another never overwrites it, or a removed phone would
  // be listed again until the next change.
  const auto asked = ++refreshesAsked_;
  world_.background.run(
      [room] {
        return Snapshot{room->devices(),
                        room->log(),
                        room->paired(),
                        {room->room(), VornShared::Sealing::keyText(room->macPublicKey()), room->isFull()}};
      },
      world_.main, guarded([this, room, asked](Snapshot snapshot) {
        // Drops the snapshot of a room that has been replaced, and one that was overtaken: if
        // requests 5 and 6 are out and 6 arrives first, `refreshApplied_` is 6 and 5 is ignored.
        if (room_ != room || asked < refreshApplied_) return;
        refreshApplied_ = asked;
        apply(snapshot);
      }));
}

void PhoneLink::apply(const Snapshot& snapshot) {
  devices_.set(snapshot.devices);
  roomFacts_.set(snapshot.facts);
  // Read before the new list is set, as it marks where the news begins. With 3 answers known and 5
  // in the log, indexes 3 and 4 are announced, oldest first, while `answers_` holds the list
  // newest first.
  auto known = answers_.get().size();
  answers_.set({snapshot.log.rbegin(), snapshot.log.rend()});
  for (std::size_t i = known; i < snapshot.log.size(); ++i) onAnswer(line(snapshot.log[i]));
  // A shorter list can't be a continuation of the one seen, so counting restarts: with 3 seen and
  // 1 now present, index 0 is announced.
  if (snapshot.paired.size() < pairedSeen_) pairedSeen_ = 0;
  for (std::size_t i = pairedSeen_; i < snapshot.paired.size(); ++i) {
    const auto& phone = snapshot.paired[i];
    // A phone that was paired and removed again before this snapshot isn't announced.
    bool still = std::any_of(snapshot.devices.begin(), snapshot.devices.end(),
                             [&](const Device& d) { return d.id == phone.id; });
    if (still) onPaired(phone.id, phone.name);
  }
  pairedSeen_ = snapshot.paired.size();
}

void PhoneLink::stop(std::function<void()> done) {
  endWatching();
  // Leaves `room_` null at once, so calls made while the room is still stopping find none and
  // return early.
  auto room = std::move(room_);
  connected_.set(false);
  // A request still being asked can't be answered once the room is gone.
  if (life_) life_->over = true;
  life_.reset();
  if (answer_) {
    // `answer_` is emptied before the promise is set, so neither `decide` nor the destructor can
    // set it a second time, which would throw.
    std::exchange(answer_, nullptr)->set_value(false);
    asking_.set(std::nullopt);
    onAskOver();
  }
  if (!room) {
    if (done) done();
    return;
  }
  world_.background.run(
      [room]() mutable {
        room->stop();
        // Lets go of the room here, so that if this is the last reference the room is destroyed on
        // the background side and not on main.
        room.reset();
        return true;
      },
      world_.main,
      [done](bool) {
        // Not guarded, so `done` runs even if the link is gone by then; `forget` and `useRelay`
        // pass guarded callbacks for that reason.
        if (done) done();
      });
}

// The steps are chained because their order matters: the room has to be stopped before its stored
// data is forgotten, and that must be finished before `start` makes a room from the same store.
void PhoneLink::forget(std::function<void()> done) {
  stop(guarded([this, done] {
    world_.background.run(
        [this, relay = relay_.get().value_or("")] {
          VornShared::MacRoom::forget(store_, relay, world_.room);
          return true;
        },
        world_.main, guarded([this, done](bool) {
          devices_.set({});
          invite_.set(std::nullopt);
          roomFacts_.set(std::nullopt);
          start(done);
        }));
  }));
}

// A refused address leaves the current relay and room as they were. `done(true)` means the address
// was accepted, not that the relay was reached, since `start` also calls back after a failure.
void PhoneLink::useRelay(std::string_view text, std::function<void(bool)> done) {
  auto url = relayURL(text);
  if (!url) {
    said_.set(L("That isn't a relay address. Use https://…, or http://127.0.0.1:<port> for one on this Mac."));
    if (done) done(false);
    return;
  }
  // Saved before the restart, so the choice lasts even if the link goes away meanwhile. On the
  // next launch VORN_RELAY_URL, when set, still comes before it.
  defaults_.set(relayKey, *url);
  stop(guarded([this, url = *url, done] {
    relay_.set(url);
    said_.set(std::nullopt);
    start([done] {
      if (done) done(true);
    });
  }));
}

void PhoneLink::showInvite(std::function<void()> done) {
  if (!room_ || !relay_.get()) {
    if (done) done();
    return;
  }
  struct Shown {
    bool connected = false;
    std::optional<VornShared::PairingInvite> invite;
    std::optional<std::string> relayFailure;
    std::optional<std::string> failure;
  };
  world_.background.run(
      [room = room_, connected = connected_.get()]() -> Shown {
        // The room may not have been started yet, because no phone was paired or because an
        // earlier try failed; asking for a code is what starts it then.
        if (!connected)
          if (auto started = room->start(); !started) return {false, std::nullopt, describe(started.error()), {}};
        // A code the relay can't carry pairs no phone: none is shown until the room is back on it.
        if (!room->linked())
          return {true, std::nullopt, L("the link to it is lost, and the room tries again by itself"), {}};
        auto invite = room->invite();
        if (!invite) return {true, std::nullopt, std::nullopt, invite.error().text()};
        return {true, *invite, std::nullopt, std::nullopt};
      },
      world_.main, guarded([this, done](Shown shown) {
        if (shown.connected) connected_.set(true);
        // Set in each outcome: without a new code the old one disappears, so the screen doesn't go
        // on offering it. The message lines below run in this order so that a new code clears an
        // earlier complaint.
        invite_.set(shown.invite);
        if (shown.relayFailure) said_.set(relayFailure(*shown.relayFailure));
        if (shown.failure) said_.set(shown.failure);
        if (shown.invite) said_.set(std::nullopt);
        if (done) done();
      }));
}

void PhoneLink::closeInvite(std::function<void()> done) {
  // The code is hidden immediately; `done` waits until the room has cancelled it.
  invite_.set(std::nullopt);
  if (!room_) {
    if (done) done();
    return;
  }
  world_.background.run(
      [room = room_] {
        room->cancelInvite();
        return true;
      },
      world_.main,
      [done](bool) {
        if (done) done();
      });
}

bool PhoneLink::inviteExpired(clocks::Wall now) const {
  const auto& shown = invite_.get();
  if (!shown) return true;
  if (!shown->expires) return false;
  return std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count() >= *shown->expires;
}

void PhoneLink::remove(std::string deviceId, std::function<void()> done) {
  if (!room_) {
    if (done) done();
    return;
  }
  // The name is looked up before the removal, because the device may be missing from the list by
  // the time the message is written.
  std::string name = L("That iPhone");
  for (const auto& device : devices_.get())
    if (device.id == deviceId) name = device.name;
  world_.background.run(
      [room = room_, deviceId]() -> std::optional<std::string> {
        auto removed = room->remove(deviceId, "removed on the Mac");
        if (!removed) return describe(removed.error());
        return std::nullopt;
      },
      world_.main, guarded([this, name, done](std::optional<std::string> failure) {
        if (failure) {
          said_.set(L("Couldn't remove %@: %@", {name, *failure}));
        } else {
          said_.set(L("Removed %@. The room and the Mac's key were changed; your other iPhones follow on their own.",
                      {name}));
        }
        // Done after a failure as well, so the list shows what the room really holds.
        refresh();
        if (done) done();
      }));
}

void PhoneLink::offer(const VornShared::InboxList& list, bool holdPushes) {
  // Without a paired phone nobody would receive it, so no job is queued.
  if (!room_ || devices_.get().empty()) return;
  auto requests = list.talk ? list.talk->waiting : std::vector<VornShared::TalkMessage>{};
  // The job gets its own copies, as it may run after the caller's list has changed or gone.
  world_.background.run(
      [room = room_, entries = list.entries, requests, holdPushes] { room->offer(entries, requests, holdPushes); });
}

void PhoneLink::holdPushes(bool hold) {
  if (!room_ || devices_.get().empty()) return;
  world_.background.run([room = room_, hold] { room->holdPushes(hold); });
}

void PhoneLink::offer(const std::vector<VornShared::TaskRecap>& tasks) {
  if (!room_ || devices_.get().empty()) return;
  world_.background.run([room = room_, tasks] { room->offer(tasks); });
}

// Blocks the room's thread until main has decided, so it must not be called on main: `startAsking`
// would then wait behind it.
bool PhoneLink::ask(const VornShared::PairingAsk& request, const std::shared_ptr<Life>& life) {
  // Shared by this thread and main. The reference held here keeps the promise alive if the posted
  // call is dropped, so the wait ends through `life->over` and not with a broken promise.
  auto answer = std::make_shared<std::promise<bool>>();
  auto decided = answer->get_future();
  world_.main.post(guarded([this, request, answer] { startAsking(request, answer); }));
  // The link may stop before anyone answers; the room's thread mustn't wait for ever.
  while (decided.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
    if (life->over) return false;
  return decided.get();
}

void PhoneLink::startAsking(const VornShared::PairingAsk& request, std::shared_ptr<std::promise<bool>> answer) {
  // One question at a time: a second phone is refused at once and the first question stays open.
  if (asking_.get()) {
    answer->set_value(false);
    return;
  }
  asking_.set(request);
  // Stored before `onAsk`, so a handler that decides straight away finds the promise.
  answer_ = std::move(answer);
  onAsk();
  auto& main = world_.main;
  // Refuses when nobody has answered within `askFor`. The timer isn't cancelled after a decision,
  // so it carries the request's id: when A is answered and B is now asked, A's timer is ignored in
  // `decide`.
  world_.clock->after(askFor, [&main, id = request.id, no = guarded([this](const std::string& id) {
                                                         decide(false, id);
                                                       })]() mutable { main.post([no, id]() mutable { no(id); }); });
}

// Without an id the decision applies to whichever request is open; with one, a mismatch is
// ignored.
void PhoneLink::decide(bool allow, const std::optional<std::string>& id) {
  if (!asking_.get()) return;
  if (id && *id != asking_.get()->id) return;
  if (!answer_) return;
  auto request = *asking_.get();
  // Taken out before anything else changes, so a repeated click or the timer finds no promise and
  // returns.
  auto answer = std::exchange(answer_, nullptr);
  asking_.set(std::nullopt);
  onAskOver();
  if (allow) {
    // The code has served its purpose and is taken off the screen.
    invite_.set(std::nullopt);
    said_.set(L("%@ can now answer your agents.", {request.deviceName}));
  } else {
    said_.set(L("%@ wasn't allowed.", {request.deviceName}));
  }
  // Comes last: it wakes the room's thread, which goes on with the pairing after the published
  // values already show the decision.
  answer->set_value(allow);
}

}  // namespace VornKit

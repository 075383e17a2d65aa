/*
 * Keeps the Mac's sealed link to its cloud machine on one thread, `run`, which refreshes the
 * machine record, pairs when an invitation is there, and otherwise stays in `connected_phase`,
 * writing the outbox and reading frames. Other threads use `call`: it seals a message, queues it
 * and waits on a Pending that `on_deliver` fills by call id, so it must not run on the loop's own
 * thread. What the app shows gathers in `known`, under its own lock. `seal_` guards the vault and
 * the message numbers, and is taken before the outbox lock, never after it.
 */
#include "cloud/client/client.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <utility>

#include "ai/ai.h"
#include "base/json/decode.h"
#include "base/json/encode.h"
#include "base/json/read.h"
#include "base/utf8/utf8.h"
#include "cloud/relay/relay.h"
#include "cloud/wire/wire.h"
#include "common/base64.h"
#include "common/failure_code.h"
#include "common/relay_labels.h"
#include "threads/threads.h"

namespace cloud::client {

using namespace std::chrono_literals;

namespace {

constexpr auto kRefreshEvery = 30s;
constexpr auto kPause = 5s;
constexpr auto kLooksFresh = 60s;
constexpr auto kHereEvery = 60s;
// Also the longest the connected loop goes without looking for a stop, a forgotten machine or a
// due refresh.
constexpr auto kReceive = 250ms;
// A call can use up this wait and then `kResultWait`: 90 seconds for the machine to appear and 30
// for its answer, about two minutes in all.
constexpr auto kWakeWait = 90s;
constexpr auto kWakePoll = 250ms;
constexpr auto kResultWait = 30s;
constexpr auto kResultPoll = 20ms;
constexpr auto kPairingWait = 120s;
constexpr auto kPairingPoll = 2s;
constexpr uint64_t kKeep = 600;
// Envelope ids remembered against the relay's handing them over again.
constexpr size_t kMostTaken = 4096;

CallError not_paired() {
  return CallError(std::string(failure_code::not_paired), "This Mac isn't paired with Di duver yet.");
}

std::expected<control::Control, CallError> mac_control() {
  auto base = ai::service_url();
  if (!base)
    return std::unexpected(
        CallError(std::string(failure_code::unreachable), "Vorn's service can't be reached. Check your connection."));
  auto service = ai::shared(*base);
  auto bearer = service->bearer();
  if (!bearer)
    return std::unexpected(
        CallError(std::string(failure_code::unreachable), "Vorn's service can't be reached. Check your connection."));
  return control::Control::for_mac(*base, *bearer, service->trust());
}

uint64_t now_ms(clocks::Clock& clock) {
  auto since = std::chrono::duration_cast<std::chrono::milliseconds>(clock.wall().time_since_epoch()).count();
  // A clock set before 1970 gives 0. Cast as it is, the negative count would wrap to a huge
  // number, and `seal_locked` would store that as the last message number.
  return since < 0 ? 0 : static_cast<uint64_t>(since);
}

Json member(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? Json() : *it;
}

std::string text_of(const Json& value, std::string_view key) {
  auto got = member(value, key);
  return got.is_string() ? got.get<std::string>() : std::string();
}

// A whole decimal number, with an optional sign and nothing else.
std::optional<int64_t> whole(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  int64_t out = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Negative digits are subtracted as they come, so the lowest int64 value can be read too:
    // "-42" goes 0, -4, -42. Overflow gives nothing, not a wrapped number.
    if (__builtin_mul_overflow(out, 10, &out) || __builtin_add_overflow(out, negative ? -(c - '0') : c - '0', &out))
      return std::nullopt;
  }
  return out;
}

// The entries of an inbox, by target.
std::map<std::string, const Json*> by_target(const Json& inbox) {
  std::map<std::string, const Json*> out;
  auto entries = inbox.is_object() ? inbox.find("entries") : inbox.end();
  if (entries == inbox.end() || !entries->is_array()) return out;
  for (const auto& entry : *entries) {
    auto target = text_of(entry, "target");
    if (!target.empty()) out.emplace(target, &entry);
  }
  return out;
}

// When each entry of `next` last changed: kept from `since` for an entry
// the same as in `before`, else now.
std::map<std::string, clocks::Steady> changed_since(const std::optional<Json>& before, const Json& next,
                                                    const std::map<std::string, clocks::Steady>& since,
                                                    clocks::Steady now) {
  const auto old = before ? by_target(*before) : std::map<std::string, const Json*>{};
  std::map<std::string, clocks::Steady> out;
  for (const auto& [target, entry] : by_target(next)) {
    auto was = old.find(target);
    auto at = since.find(target);
    // An entry whose content differs in any way starts again at `now`, and so does one that left
    // the inbox and came back, because `out` holds only the targets of `next`.
    const bool same = was != old.end() && *was->second == *entry && at != since.end();
    out.emplace(target, same ? at->second : now);
  }
  return out;
}

template <class T>
bool ages(const std::optional<clocks::Steady>& since, clocks::Steady now, T span) {
  // No earlier time counts as due, which is what makes the first refresh and the first "here"
  // happen at once.
  return !since || now - *since >= span;
}

}  // namespace

// Called by the loop's thread while the caller waits in `take`. The lock covers both the value and
// the notice, so a waiter can't check, miss the result and then sleep through the notice.
void Pending::give(CallResult result) {
  std::lock_guard hold(mutex_);
  result_ = std::move(result);
  given_.notify_all();
}

std::optional<CallResult> Pending::take(std::chrono::milliseconds limit) {
  std::unique_lock hold(mutex_);
  given_.wait_for(hold, limit, [&] { return result_.has_value(); });
  // Still empty when the time ran out. The result is copied out and stays, so an answer given
  // before `take` is called isn't missed.
  return result_;
}

Client::Client(std::unique_ptr<store::VaultStore> store, Options options)
    : store_(std::move(store)), options_(std::move(options)) {
  if (!options_.control) options_.control = mac_control;
}

void Client::stop() { stopping_ = true; }

// True means queued, not sent. Without a connection the frame is refused, whereas `queue` keeps it
// for the next connection.
bool Client::op(Json frame) {
  if (!known.lock()->connected) return false;
  queue(std::move(frame));
  return true;
}

void Client::queue(Json frame) {
  outbox.lock()->push_back(std::move(frame));
  // Woken after the push, or the loop could look, find nothing and wait again. The lock is held
  // through `wake`, so the loop can't take the socket away in the middle of it.
  if (auto live = live_.lock(); *live) (*live)->wake();
}

void Client::flush(std::chrono::milliseconds limit) {
  // The outbox empties when the loop takes the frames, so with no connection this lasts the whole
  // limit.
  auto deadline = options_.clock->now() + limit;
  while (!outbox.lock()->empty() && options_.clock->now() < deadline) options_.clock->sleep(20ms);
}

std::expected<store::Vault, std::string> Client::vault() {
  std::lock_guard hold(seal_);
  return stored();
}

// The caller holds `seal_`. Reading, creating and saving have to be one step, or two threads that
// find an empty store would each make keys and one pair would be lost.
std::expected<store::Vault, std::string> Client::stored() {
  auto loaded = store_->load();
  // A store that fails to load is an error, not an empty vault; fresh keys here would overwrite
  // the ones the machine knows.
  if (!loaded) return std::unexpected(loaded.error());
  if (*loaded) return std::move(**loaded);
  auto fresh = store::Vault::fresh();
  if (!fresh) return std::unexpected(std::string(seal::to_string(fresh.error())));
  // Keys that aren't kept would be new at every read: the machine's
  // invitation, sealed to the key the Mac sent, could never be opened.
  if (auto kept = store_->save(*fresh); !kept)
    return std::unexpected("This Mac's cloud keys can't be kept: " + kept.error());
  return std::move(*fresh);
}

void Client::forget_machine() {
  {
    std::lock_guard hold(seal_);
    auto held = stored();
    if (!held) return;
    // Only the link goes. The key pair stays, so an invitation sealed to it can still be opened.
    held->machine.reset();
    (void)store_->save(*held);
  }
  // Counted only after the vault is saved. The other way round, the loop could read the new count
  // and then the old link, and would stay connected to a machine already forgotten.
  ++forgets_;
  forget_host();
}

// Drops what the machine itself reported. The control service's record and the transfer records
// stay, so the app still sees how earlier transfers ended.
void Client::forget_host() {
  auto held = known.lock();
  held->projects.clear();
  held->backs.clear();
  held->moved.clear();
  held->host = Json();
  held->inbox.reset();
  held->inbox_since.clear();
  held->sign_in.reset();
  held->tasks.reset();
  held->started_backs.clear();
  held->connected = false;
  held->host_here = false;
}

std::expected<control::Control, CallError> Client::control() { return options_.control(); }

// `connected_phase` tells the machine "here" only while this time is less than 60 seconds old.
void Client::looking() { known.lock()->looked_at = options_.clock->now(); }

void Client::refresh() {
  auto control = this->control();
  // A control client that couldn't be made becomes a refusal with status 0, which the 404 test
  // below can't take for "no_machine".
  auto machine = control ? control->request("GET", "/v1/cloud/machine")
                         : std::unexpected(control::Refused{0, control.error().message});
  // Locked only once the request is over, so readers of `known` never wait for the network.
  auto held = known.lock();
  // "no_machine" is the service's answer that there is none, not a service out of reach.
  if (!machine && machine.error().status == 404 && machine.error().message == failure_code::no_machine)
    machine = Json(nullptr);
  held->unreachable = !machine;
  // The last record and hours are kept when the service is out of reach; only `unreachable`
  // changes.
  if (!machine) return;
  // Copied out first, because the next line moves the record away.
  held->hours = member(*machine, "hours");
  held->machine = std::move(*machine);
}

std::vector<Json> Client::recent_aways() {
  auto held = known.lock();
  auto recent = member(member(held->machine, "away"), "recent");
  if (!recent.is_array()) return {};
  return recent.get<std::vector<Json>>();
}

// Finding the requests and marking them started happen under one lock, so each request is handed
// out once, until `forget_host` clears the marks.
std::vector<Json> Client::take_unstarted_backs() {
  auto held = known.lock();
  std::vector<Json> out;
  for (const auto& back : held->backs)
    if (!held->started_backs.contains(text_of(back, "request_id"))) out.push_back(back);
  for (const auto& back : out) held->started_backs.insert(text_of(back, "request_id"));
  return out;
}

// An empty answer means the connection goes on. A MachineLink or a Revoke asks `connected_phase`
// to change the stored link and leave the socket.
Relayed Client::on_relay(const Json& frame) {
  auto op = text_of(frame, "op");
  if (op == "deliver") return on_deliver(frame);
  if (op == "host") {
    auto here = member(frame, "here");
    known.lock()->host_here = here.is_boolean() && here.get<bool>();
  }
  return {};
}

// Anything that can't be decoded, opened or read as a message is dropped without a word. `taken_`
// has no lock, so frames must come in on one thread, as the loop brings them.
Relayed Client::on_deliver(const Json& frame) {
  auto envelope = json::decode<seal::Envelope>(member(frame, "envelope"), json::Rules{.other_shapes = false});
  if (!envelope) return {};
  // What opening proves is the test: the envelope was sealed by the cloud
  // machine's key for this Mac's. Its room, sender, addressee and seq are
  // not held against the link.
  auto held = [&] {
    std::lock_guard hold(seal_);
    return stored();
  }();
  if (!held || !held->machine) return {};
  store::MachineLink link = *held->machine;
  auto host_key = seal::public_key(link.host_key);
  auto keys = held->key_pair();
  if (!host_key || !keys) return {};
  auto plain = seal::open(*envelope, *keys, *host_key);
  if (!plain) return {};
  auto message = wire::Message::from_json(*plain);
  if (!message) return {};
  // The relay hands an envelope kept for this Mac over at each join until
  // it expires: one taken already is not taken again.
  if (std::ranges::find(taken_, envelope->id) != taken_.end()) return {};
  // Remembered only after the envelope has opened and been read, so one that fails doesn't push a
  // real id out of the list.
  taken_.push_back(envelope->id);
  if (taken_.size() > kMostTaken) taken_.pop_front();
  known.lock()->host_here = true;
  const auto& body = message->body;
  if (message->type == "result") {
    CallResult result = Json();
    // Only a literal true counts as success; a missing "ok" gives an error, with the code
    // "refused" if the message names none.
    if (member(body, "ok") == Json(true)) {
      result = member(body, "result");
    } else {
      auto error = member(body, "error");
      auto code = member(error, "code");
      result =
          std::unexpected(CallError(code.is_string() ? code.get<std::string>() : "refused", text_of(error, "message")));
    }
    auto calls = waiting.lock();
    // A call that gave up has taken its entry out, so its late answer finds nothing and is
    // dropped.
    if (auto it = calls->find(text_of(body, "call_id")); it != calls->end()) it->second->give(std::move(result));
    return {};
  }
  if (message->type == "event") {
    on_event(text_of(body, "event"), member(body, "data"));
    return {};
  }
  if (message->type == "rekey") {
    auto room = member(body, "room");
    auto key = member(body, "mac_key");
    if (!room.is_string() || !key.is_string()) return {};
    // Only the room and the machine's key change; the relay, device id and token are carried over
    // from the current link.
    link.room = room.get<std::string>();
    link.host_key = key.get<std::string>();
    return link;
  }
  if (message->type == "revoke") return Revoke{};
  return {};
}

void Client::on_event(std::string_view kind, const Json& data) {
  if (kind != "transfer") return on_state(kind, data);
  // `on_transfer` has let go of `known` by the time the hook runs, so the hook may lock it. The
  // hook gets the event with its names already settled, and "to_mac" matches because the hyphen of
  // "to-mac" has been replaced.
  auto copy = on_transfer(data);
  auto* hand = collect.load();
  if (hand && member(copy, "phase") == "waiting" && member(copy, "direction") == "to_mac") hand(copy);
}

void Client::on_state(std::string_view kind, const Json& data) {
  auto held = known.lock();
  if (kind == "host") {
    auto sign_in = member(data, "sign_in");
    held->sign_in = sign_in.is_object() ? std::optional<Json>(sign_in) : std::nullopt;
    held->host = data;
  } else if (kind == "inbox") {
    // Compared with the old inbox before that is replaced. In the other order every entry would
    // look unchanged and keep its old time.
    held->inbox_since = changed_since(held->inbox, data, held->inbox_since, options_.clock->now());
    held->inbox = data;
  } else if (kind == "hours") {
    held->hours = data;
  } else if (kind == "tasks") {
    held->tasks = data;
  } else if (kind == "moved" || kind == "projects") {
    auto list = member(data, kind);
    (kind == "moved" ? held->moved : held->projects) =
        list.is_array() ? list.get<std::vector<Json>>() : std::vector<Json>{};
  } else if (kind == "sign_in") {
    held->sign_in = data.is_null() ? std::nullopt : std::optional<Json>(data);
  } else if (kind == "bring_back") {
    auto id = member(data, "request_id");
    // The machine may repeat a request. One with an id already listed isn't added again, so the
    // list holds it once.
    bool known_back = std::any_of(held->backs.begin(), held->backs.end(),
                                  [&](const Json& back) { return member(back, "request_id") == id; });
    if (!known_back) held->backs.push_back(data);
  }
}

Json Client::on_transfer(const Json& data) {
  Json copy = data;
  if (!copy.is_object()) copy = Json::object();
  if (copy.contains("direction") && copy["direction"].is_string()) {
    auto direction = copy["direction"].get<std::string>();
    std::replace(direction.begin(), direction.end(), '-', '_');
    copy["direction"] = direction;
  }
  if (copy.contains("job") && copy["job"].is_string()) {
    // The machine's "transfer_id" names the stored upload and "job" the Mac's own id. From {job:
    // "j1", transfer_id: "o9"} come transfer_id "j1" and object_id "o9", so the event lands on the
    // record this Mac opened under "j1".
    copy["object_id"] = member(copy, "transfer_id");
    copy["transfer_id"] = copy["job"];
  }
  auto held = known.lock();
  auto id = member(copy, "transfer_id");
  auto it = std::find_if(held->transfers.begin(), held->transfers.end(),
                         [&](const Json& t) { return member(t, "transfer_id") == id; });
  if (it == held->transfers.end()) {
    held->transfers.push_back(copy);
  } else if (it->is_object()) {
    // Nulls are skipped, so a short progress report doesn't wipe the project or result noted
    // earlier. "error" is the exception: an event without one clears the old failure.
    for (const auto& [key, value] : copy.items())
      if (!value.is_null()) (*it)[key] = value;
    if (member(copy, "error").is_null()) (*it)["error"] = nullptr;
  }
  return copy;
}

std::expected<seal::Envelope, CallError> Client::seal_for(const store::MachineLink& link, std::string_view type,
                                                          const Json& body) {
  std::lock_guard hold(seal_);
  return seal_locked(link, type, body);
}

// The caller holds `seal_`, which keeps two messages from being given the same number.
std::expected<seal::Envelope, CallError> Client::seal_locked(const store::MachineLink& link, std::string_view type,
                                                             const Json& body) {
  auto held = stored();
  if (!held) return std::unexpected(CallError(std::string(failure_code::keychain_failed), held.error()));
  auto host_key = seal::public_key(link.host_key);
  if (!host_key) return std::unexpected(CallError(std::string(failure_code::not_paired), "No key."));
  uint64_t last = std::max(link.seq, held->machine ? held->machine->seq : 0);
  // Numbers rise even when the clock doesn't. With 1000 stored and the clock at 5000 the message
  // gets 5000, another in the same millisecond 5001, and one after the clock went back to 3000
  // gets 5002.
  uint64_t seq = std::max(last + 1, now_ms(*options_.clock));
  auto message = wire::Message::make(std::string(type), seq, body, *options_.clock);
  if (held->machine) {
    // Stored before sealing, so the number is spent even if sealing fails, and a restart carries
    // on from it.
    held->machine->seq = seq;
    (void)store_->save(*held);
  }
  auto keys = held->key_pair();
  auto sealed = keys ? wire::seal_message(message, link.room, link.device_id, "mac", kKeep, *host_key, &*keys)
                     : std::unexpected(wire::WireError{});
  if (!sealed)
    return std::unexpected(CallError(std::string(failure_code::not_paired), "This Mac's key doesn't open Di duver."));
  return std::move(*sealed);
}

std::optional<CallError> Client::send_sealed(std::string_view type, const Json& body) {
  // Held until the frame is queued, so messages enter the outbox in the order of their numbers,
  // whichever threads send them.
  std::lock_guard hold(seal_);
  auto held = stored();
  if (!held) return CallError(std::string(failure_code::keychain_failed), held.error());
  if (!held->machine) return not_paired();
  auto sealed = seal_locked(*held->machine, type, body);
  if (!sealed) return sealed.error();
  queue(Json{{"envelope", json::encode(*sealed)}, {"op", "send"}});
  return std::nullopt;
}

CallResult Client::call(std::string_view method, Json params) {
  auto& clock = *options_.clock;
  auto held = vault();
  if (!held) return std::unexpected(CallError(std::string(failure_code::keychain_failed), held.error()));
  if (!held->machine) return std::unexpected(not_paired());
  // Also false while this Mac has no connection, so a call made during a reconnect waits here for
  // the machine to be heard again. The result of the wake request is ignored, since the machine
  // may appear without it.
  if (!known.lock()->host_here) {
    if (auto control = this->control()) (void)control->wake();
    auto deadline = clock.now() + kWakeWait;
    while (!known.lock()->host_here) {
      if (clock.now() > deadline)
        return std::unexpected(CallError(std::string(failure_code::asleep), "Di duver is asleep. Vorn is waking it."));
      clock.sleep(kWakePoll);
    }
  }
  auto id = seal::random_hex(16);
  if (!id)
    return std::unexpected(CallError(std::string(failure_code::not_paired), "This Mac's key doesn't open Di duver."));
  auto pending = std::make_shared<Pending>();
  // Registered before sending, or a quick answer would find no one waiting and be dropped.
  waiting.lock()->insert_or_assign(*id, pending);
  auto forget = [&] { waiting.lock()->erase(*id); };
  // Counted from before the send, so time the frame spends in the outbox is part of the 30
  // seconds.
  auto deadline = clock.now() + kResultWait;
  if (auto failed = send_sealed("call", Json{{"call_id", *id}, {"method", method}, {"params", std::move(params)}})) {
    forget();
    return std::unexpected(*failed);
  }
  for (;;) {
    if (auto result = pending->take(kResultPoll)) {
      forget();
      return std::move(*result);
    }
    if (clock.now() >= deadline) {
      forget();
      return std::unexpected(CallError(std::string(failure_code::unreachable), "Di duver didn't answer. Try again."));
    }
  }
}

void Client::rest(std::chrono::milliseconds span) {
  // In slices of a second, to see a stop: the loop rests like this for as
  // long as no machine is paired, and each waking costs the idle service.
  auto deadline = options_.clock->now() + span;
  while (!stopping_ && options_.clock->now() < deadline)
    options_.clock->sleep(std::min<clocks::Duration>(1s, deadline - options_.clock->now()));
}

void Client::refresh_when_due() {
  auto now = options_.clock->now();
  if (!ages(refreshed_, now, kRefreshEvery)) return;
  // Set before the request, so a service that fails is asked again after 30 seconds and not at
  // every turn of the loop.
  refreshed_ = now;
  refresh();
}

void Client::run() {
  while (!stopping_) {
    refresh_when_due();
    // Counted before the link is read: a machine forgotten after that read
    // still ends the phase.
    const uint64_t forgets = forgets_.load();
    auto held = vault();
    if (held && held->machine) {
      connected_phase(*held->machine, forgets);
      // No rest here: a failed connection has already rested, and after a rekey or a revoke the
      // vault should be read again at once.
      continue;
    }
    if (!held) {
      known.lock()->pairing_problem = held.error();
    } else if (auto pairing = member(known.lock()->machine, "pairing"); pairing.is_object()) {
      // Can take two minutes, so `known` is locked only afterwards. Success returns nothing, which
      // clears the problem shown before.
      auto problem = pair(pairing);
      known.lock()->pairing_problem = std::move(problem);
    }
    rest(kPause);
  }
}

void Client::connected_phase(const store::MachineLink& link, uint64_t forgets) {
  auto& clock = *options_.clock;
  // Clearing `host_here` makes new calls wait for the machine instead of queueing for a dead
  // socket. The lock is let go before the pause, so the app can read `known` meanwhile.
  auto failed = [&] {
    {
      auto held = known.lock();
      held->connected = false;
      held->host_here = false;
    }
    rest(kPause);
  };
  relay::Relay relay(link.relay, std::nullopt, clock);
  auto socket = relay.connect(link.room, Json{{"op", "hello"}, {"who", link.device_id}, {"token", link.device_token}});
  if (!socket) return failed();
  *live_.lock() = &*socket;
  struct Gone {  // before the socket goes, whichever way the phase ends
    locks::Named<relay::Socket*>& live;
    ~Gone() { *live.lock() = nullptr; }
  } gone{live_};
  known.lock()->connected = true;
  ++hellos;
  std::optional<clocks::Steady> said_here;
  while (!stopping_) {
    if (forgets_.load() != forgets) {
      socket->close();
      // `forget_machine` has cleared the picture already, but frames read since then may have
      // filled it again.
      return forget_host();
    }
    refresh_when_due();
    auto looked = known.lock()->looked_at;
    auto now = clock.now();
    // While the app keeps looking, "here" goes out once every 60 seconds; once the last look is 60
    // seconds old, it stops.
    if (looked && now - *looked < kLooksFresh && ages(said_here, now, kHereEvery)) {
      said_here = now;
      (void)send_sealed("here", Json::object());
    }
    bool written = true;
    for (const auto& frame : std::exchange(*outbox.lock(), {}))
      if (!(written = socket->send(frame).has_value())) break;
    if (!written) return failed();
    // Requests wait in `known` until the machine is there, as carrying them out needs a call to
    // it. The hook runs on this thread and must return soon, because no frame is read until it
    // does.
    if (auto* hand = bring_back.load(); hand && known.lock()->host_here)
      for (const auto& back : take_unstarted_backs()) hand(back);
    // A frame queued meanwhile wakes this wait, so it leaves at once.
    auto frame = socket->recv(kReceive);
    if (!frame) return failed();
    if (!*frame) continue;
    auto asked = on_relay(**frame);
    if (std::holds_alternative<std::monostate>(asked)) continue;
    socket->close();
    std::lock_guard hold(seal_);
    // Read again and not taken from `link`: other threads save new message numbers while the phase
    // runs. `run` then picks up the changed link, or finds none and waits to pair.
    auto held = stored();
    if (!held) return failed();
    if (auto* next = std::get_if<store::MachineLink>(&asked))
      held->machine = *next;
    else
      held->machine.reset();
    if (!store_->save(*held)) return failed();
    return;
  }
}

// Returns the problem to show, or nothing once the link is stored. Runs on the loop's thread
// before there is a link, so it goes through the relay's pairing requests and not through `call`.
std::optional<std::string> Client::pair(const Json& pairing) {
  auto& clock = *options_.clock;
  auto held = vault();
  if (!held) return held.error();
  auto name = mac_name();
  auto link = invite_text(*held, pairing);
  if (!link) return link.error();
  auto room = field(*link, "room");
  if (!room || !relay::is_id(*room)) return "The invitation has no room.";
  auto code = field(*link, "otc");
  if (!code) return "The invitation has no code.";
  auto mac = field(*link, "mac");
  if (!mac) return "The invitation has no key.";
  auto mac_key = seal::public_key(*mac);
  if (!mac_key) return std::string(seal::to_string(mac_key.error()));
  auto host_key = seal::public_key(text_of(pairing, "host_key"));
  if (!host_key) return std::string(seal::to_string(host_key.error()));
  // `invite_text` opened the invitation with `host_key` as its sender. The key written inside must
  // be that same one, as everything from here on is sealed to it.
  if (*mac_key != *host_key) return "The invitation's key isn't the one that sealed it.";
  if (auto exp = field(*link, "exp"))
    if (auto at = whole(*exp); at && wire::now(clock) >= *at)
      return "That invitation has expired. Vorn makes a new one.";
  if (!field(*link, "relay")) return "The invitation has no relay.";
  auto keys = held->key_pair();
  if (!keys) return std::string(seal::to_string(keys.error()));
  auto pairing_id = seal::random_hex(16);
  if (!pairing_id) return std::string(seal::to_string(pairing_id.error()));
  // The machine doesn't know this Mac's key yet, so the public half travels in the message,
  // together with the invitation's code.
  auto request = wire::Message::make("pair_request", 1,
                                     Json{{"otc", *code},
                                          {"device_name", name},
                                          {"hpke_key", keys->public_b64()},
                                          {"signing_key", nullptr},
                                          {"push_token", nullptr},
                                          {"device_kind", "mac"}},
                                     clock);
  // There is no device id before the answer, so a random pairing id stands for the sender, and the
  // same id finds the answer at the relay below.
  auto sealed = wire::seal_message(request, *room, "pairing:" + *pairing_id, "mac", kKeep, *mac_key);
  if (!sealed) return sealed.error().text();
  auto again = invite_text(*held, pairing);
  if (!again) return again.error();
  auto address = relay_of(*again);
  if (!address) return address.error();
  relay::Relay relay(*address, std::nullopt, clock);
  if (auto posted = relay.pair(*room, json::encode(*sealed)); !posted) return posted.error();
  auto deadline = clock.now() + kPairingWait;
  std::optional<seal::Envelope> answer;
  while (!answer) {
    // A stop ends the wait as well, at most one poll and one 2 second pause later.
    if (stopping_ || clock.now() >= deadline) return "Di duver didn't answer the pairing.";
    auto polled = relay.pair_answer(*room, *pairing_id);
    if (!polled) return polled.error();
    if (*polled)
      answer = std::move(**polled);
    else
      clock.sleep(kPairingPoll);
  }
  // Opens only if it was sealed to this Mac by the key from the invitation.
  auto plain = seal::open(*answer, *keys, *mac_key);
  if (!plain) return "The answer isn't from Di duver.";
  auto reply = wire::Message::from_json(*plain);
  if (!reply) return reply.error().text();
  if (reply->type != "pair_ok") {
    auto message = reply->str("message");
    return message ? *message : "Di duver refused the pairing.";
  }
  auto device_id = reply->str("device_id");
  if (!device_id) return "No device id.";
  auto token = reply->str("device_token");
  if (!token) return "No token.";
  {
    std::lock_guard hold(seal_);
    // Read again, since `seal_` wasn't held during the wait and the vault loaded at the start may
    // be out of date. Saving that copy would undo any change made meanwhile.
    auto latest = stored();
    if (!latest) return latest.error();
    latest->machine = store::MachineLink{
        *room, base64::encode(std::span<const uint8_t>(*mac_key)), *address, *device_id, *token, 1, reply->seq};
    if (auto saved = store_->save(*latest); !saved) return saved.error();
  }
  auto pair_id = member(pairing, "pair_id");
  // Told only after the link is saved. If this request fails the pairing still stands, as the loop
  // needs only the stored link.
  if (auto control = this->control(); control && pair_id.is_string()) (void)control->paired(pair_id.get<std::string>());
  return std::nullopt;
}

Client& client() {
  // Made once, even when several threads ask first together, and never deleted, so spawned threads
  // may keep a reference. The first use also starts the loop.
  static Client* made = [] {
    auto* client = new Client(store::vault_store());
    threads::spawn([client] { client->run(); });
    return client;
  }();
  return *made;
}

std::optional<std::string> field(std::string_view link, std::string_view name) {
  constexpr std::string_view kPrefix = "vorn-pair:v1?";
  if (!link.starts_with(kPrefix)) return std::nullopt;
  link.remove_prefix(kPrefix.size());
  for (;;) {
    auto amp = link.find('&');
    auto part = link.substr(0, amp);
    // The name has to match whole: "otc" finds "12" in "vorn-pair:v1?room=ab&otc=12" but passes
    // over "otcx=1". The first match wins, the value is returned undecoded, and "otc=" gives an
    // empty text, not nothing.
    if (part.size() > name.size() && part.starts_with(name) && part[name.size()] == '=')
      return std::string(part.substr(name.size() + 1));
    if (amp == std::string_view::npos) return std::nullopt;
    link.remove_prefix(amp + 1);
  }
}

std::expected<std::string, std::string> relay_of(std::string_view link) {
  auto relay = field(link, "relay");
  if (!relay) return std::unexpected(std::string("The invitation has no relay."));
  return *relay;
}

std::expected<std::string, std::string> invite_text(const store::Vault& vault, const Json& pairing) {
  auto host_key = seal::public_key(text_of(pairing, "host_key"));
  if (!host_key) return std::unexpected(std::string(seal::to_string(host_key.error())));
  auto keys = vault.key_pair();
  if (!keys) return std::unexpected(std::string(seal::to_string(keys.error())));
  // The pair id is bound in as associated data, so an invitation filed under another pair id
  // doesn't open, even with the right keys.
  auto opened = seal::open_blob(relay_labels::invitation, room::invite_aad(text_of(pairing, "pair_id")),
                                text_of(pairing, "enc"), text_of(pairing, "ct"), *keys, *host_key);
  if (!opened) return std::unexpected(std::string("The invitation isn't for this Mac."));
  auto read = json::parse(*opened);
  if (!read) return std::unexpected(read.error());
  auto invite = member(*read, "invite");
  if (!invite.is_string()) return std::unexpected(std::string("No invitation."));
  return invite.get<std::string>();
}

std::string mac_name() {
  char name[256] = {};
  // The last byte is never handed over and stays zero, so a host name that was cut short still
  // ends.
  if (gethostname(name, sizeof name - 1) != 0) return "Mac";
  std::string_view text(name);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  // The name is sent as JSON text, which has to be UTF-8, so any other bytes give way to the plain
  // "Mac".
  if (text.empty() || !utf8::valid(text)) return "Mac";
  return std::string(text);
}

}  // namespace cloud::client

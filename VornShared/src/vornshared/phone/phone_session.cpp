/*
 * Converts the pairing to and from its stored JSON, opens sealed push notices, and builds, reads
 * and tears down a running session. make() loads the pairing and its signer, the constructor
 * starts the listening thread, and the destructor joins that thread before the queue goes. The
 * getters copy state out on the queue, so a caller holds a snapshot that later messages don't
 * alter. Changes reach waiters through a counter with its own mutex, which announce() raises and
 * waitForChange() watches. The push openers need no session: they load the pairing from the given
 * store and answer none on any failure.
 */
#include "vornshared/phone/phone_session.h"

#include "vornshared/phone/boot_clock.h"

#include "base/json/encode.h"
#include "base/json/read.h"
#include "vornshared/relay/relay_json.h"
#include "vornshared/relay/sealing.h"

#include <algorithm>

namespace VornShared {
namespace {

// The State as it is written: keys as base64 texts.
struct StateWire {
  std::string room;
  std::string macKey;
  std::optional<std::string> macName;
  std::string deviceId;
  std::string token;
  std::string relay;
  std::string key;
  std::uint64_t seq = 0;
  std::uint64_t macSeq = 0;
};

// The names here are the stored format, so renaming one makes pairings already saved unreadable.
// mac_name alone is not required, matching its optional member.
auto json_record(const StateWire*) {
  using S = StateWire;
  return json::record("State", json::required("room", &S::room), json::required("mac_key", &S::macKey),
                      json::field("mac_name", &S::macName), json::required("device_id", &S::deviceId),
                      json::required("token", &S::token), json::required("relay", &S::relay),
                      json::required("key", &S::key), json::required("seq", &S::seq),
                      json::required("mac_seq", &S::macSeq));
}

// What the relay's JSON encoder writes for it.
nlohmann::ordered_json encode(const StateWire& wire) { return json::encode(wire); }

using Sealing::keyOf;
using Sealing::keyText;

// The cloud room writes a notice without a headline or agent name as null.
void emptyForNull(Json& message) {
  // The object test has to come first, because value() throws on JSON that isn't an object.
  // Messages of other types keep their nulls.
  if (!message.is_object() || message.value("type", Json()) != "notice") return;
  for (const char* key : {"prompt", "agent"})
    if (auto it = message.find(key); it != message.end() && it->is_null()) *it = "";
}

}  // namespace

std::string PhoneSession::State::json() const {
  StateWire wire{room, keyText(macKey), macName, deviceId, token, relay, keyText(key), seq, macSeq};
  return RelayJSON::encode(wire);
}

std::expected<PhoneSession::State, DecodeError> PhoneSession::State::read(std::string_view json) {
  // A repeated key fails the read, so it can't be unclear which of two values is the pairing's.
  auto parsed = json::parse(json, json::Duplicates::refuse);
  if (!parsed) return std::unexpected(DecodeError{"", std::move(parsed.error())});
  auto object = RelayJSON::readKeys(*parsed);
  if (!object) return std::unexpected(std::move(object.error()));
  auto wire = decode<StateWire>(*object);
  if (!wire) return std::unexpected(std::move(wire.error()));
  // Both key texts are checked separately, so the error names the one that didn't decode to 32
  // bytes.
  auto macKey = keyOf(wire->macKey);
  if (!macKey) return std::unexpected(DecodeError{"macKey", "isn't 32 bytes in base64"});
  auto key = keyOf(wire->key);
  if (!key) return std::unexpected(DecodeError{"key", "isn't 32 bytes in base64"});
  return State{std::move(wire->room),
               *macKey,
               std::move(wire->macName),
               std::move(wire->deviceId),
               std::move(wire->token),
               std::move(wire->relay),
               *key,
               wire->seq,
               wire->macSeq};
}

std::expected<std::optional<PhoneSession::State>, SecretJSONError> PhoneSession::State::load(SecretStore& store) {
  auto bytes = store.read(account);
  if (!bytes) return std::unexpected(SecretJSONError(bytes.error()));
  // An absent item is a success holding nothing, which lets make() build an unpaired session and
  // keeps a failed read apart from it.
  if (!*bytes) return std::optional<State>();
  auto state = read(**bytes);
  if (!state) return std::unexpected(SecretJSONError(state.error()));
  return std::optional<State>(std::move(*state));
}

std::expected<void, KeyStoreError> PhoneSession::State::save(SecretStore& store) const {
  return store.write(json(), account);
}

std::expected<PhoneSession::PairingKey, KeyStoreError> PhoneSession::PairingKey::keep(SecretStore& store,
                                                                                      const hpke::Key& key) {
  std::string bytes(key.begin(), key.end());
  auto written = store.write(bytes, pairingKeyAccount);
  // Wiped before the result is looked at, so the temporary copy is cleared on the failing way out
  // too. The guard is made only after a successful write.
  std::fill(bytes.begin(), bytes.end(), '\0');
  if (!written) return std::unexpected(written.error());
  return PairingKey(store);
}

PhoneSession::PairingKey::~PairingKey() {
  // A moved-from guard has a null store and deletes nothing. pair() moves the guard from keep()'s
  // result into its optional, and only the last holder removes the item.
  if (store_) (void)store_->delete_(pairingKeyAccount);
}

namespace {

// The bytes sealed in a push payload for the pairing in `store`, from its peer.
std::optional<std::string> openedPush(const Json& payload, SecretStore& store) {
  if (!payload.is_object()) return std::nullopt;
  auto envelope = Envelope::fromValue(payload);
  if (!envelope) return std::nullopt;
  // Read from the store on each call, so once a pairing's item is deleted its later pushes no
  // longer open.
  auto state = PhoneSession::State::load(store);
  if (!state || !*state) return std::nullopt;
  const PhoneSession::State& pairing = **state;
  // Room, sender and recipient must all match the pairing before any opening is tried; a push
  // meant for another device or room ends here.
  if (envelope->room != pairing.room || envelope->from != "mac" || envelope->to != pairing.deviceId)
    return std::nullopt;
  auto bytes = Sealing::openBytes(*envelope, pairing.key, &pairing.macKey);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace

// The message's number is neither compared with macSeq nor saved, so opening a push can't make the
// session refuse messages still to arrive over the socket.
std::optional<PushNotice> PhoneSession::openNotice(const Json& payload, SecretStore& store) {
  auto bytes = openedPush(payload, store);
  if (!bytes) return std::nullopt;
  auto parsed = json::parse(*bytes, json::Duplicates::refuse);
  if (!parsed) return std::nullopt;
  // Must come before the message is decoded. The corrected JSON is then written out again, because
  // RelayMessage::from takes text.
  emptyForNull(*parsed);
  auto message = RelayMessage::from(RelayJSON::written(*parsed));
  if (!message) return std::nullopt;
  const auto* notice = std::get_if<PushNotice>(&message->body);
  if (!notice) return std::nullopt;
  return *notice;
}

std::optional<MoveNotice> PhoneSession::openMoveNotice(const Json& payload, SecretStore& store) {
  auto bytes = openedPush(payload, store);
  if (!bytes) return std::nullopt;
  // A move notice has its own reader and isn't a RelayMessage, so it shares only the envelope
  // checks and the opening with openNotice.
  auto notice = MoveNotice::read(*bytes);
  if (!notice) return std::nullopt;
  return std::move(*notice);
}

}  // namespace VornShared

namespace VornShared {

std::expected<std::unique_ptr<PhoneSession>, PhoneSession::MakeError> PhoneSession::make(Setup setup) {
  auto state = State::load(setup.store);
  if (!state) return std::unexpected(MakeError(state.error()));
  std::optional<SoftwareSigner> signer;
  // The signer is loaded only for a saved pairing; an unpaired session gets its signer later, in
  // pair().
  if (*state) {
    auto loaded = AnswerSigners::load(setup.signerStore ? *setup.signerStore : setup.store);
    if (!loaded) return std::unexpected(MakeError(loaded.error()));
    signer = std::move(*loaded);
  }
  // The constructor is private, so make_unique can't reach it. The signer is wrapped after
  // construction because confirming() reads the session's own confirm_.
  auto* made = new PhoneSession(std::move(setup), std::move(*state), nullptr);
  if (signer) made->signer_ = made->confirming(std::move(*signer));
  return std::unique_ptr<PhoneSession>(made);
}

PhoneSession::PhoneSession(Setup setup, std::optional<State> state, std::shared_ptr<const AnswerSigner> signer)
    : store_(setup.store),
      signerStore_(setup.signerStore),
      deviceName_(std::move(setup.deviceName)),
      clock_(std::move(setup.clock)),
      hold_(setup.hold),
      waits_(setup.waits),
      waitClock_(setup.waitClock ? setup.waitClock : &bootClock()),
      trust_(std::move(setup.trust)),
      confirm_(std::move(setup.confirm)),
      keyUser_(setup.keyUser),
      state_(std::move(state)),
      signer_(std::move(signer)),
      undoReason_([](const std::string& name) { return "Undo " + name + "'s changes"; }),
      reasons_([](const QuestionOffer&) { return std::optional<std::string>(); }),
      queue_(std::make_unique<SerialQueue>("phone session")) {
  // Started in the body, once every member is built, since listen() uses the queue, the mutex and
  // the flags at once. With no link yet it only waits, until connectNow sets one.
  loop_ = std::thread([this] { listen(); });
}

PhoneSession::~PhoneSession() {
  // The order matters: the flag ends listen(), reconnect() and pause(), and the join makes sure no
  // reconnect can open a new link after stopNow. The queue goes last, because both the thread and
  // stopNow run work on it.
  closing_ = true;
  announcedSignal_.notify_all();
  loop_.join();
  onQueue([this] { stopNow(); });
  queue_.reset();
}

std::shared_ptr<const AnswerSigner> PhoneSession::confirming(SoftwareSigner signer) const {
  auto own = std::make_shared<const SoftwareSigner>(std::move(signer));
  // Without a confirm callback the plain signer is returned and signs without asking.
  if (!confirm_) return own;
  return std::make_shared<const ConfirmingSigner>(own, confirm_);
}

std::map<std::string, QuestionOffer> PhoneSession::questions() {
  return onQueue([this] { return questions_; });
}
std::vector<RelayStatus::Outcome> PhoneSession::outcomes() {
  return onQueue([this] { return outcomes_; });
}
std::optional<RelayStatus> PhoneSession::status() {
  return onQueue([this] { return status_; });
}
std::map<std::string, TaskOffer> PhoneSession::recaps() {
  return onQueue([this] { return recaps_; });
}
std::map<std::string, QuestionOffer> PhoneSession::stops() {
  return onQueue([this] { return stops_; });
}
std::map<std::string, TaskDiff> PhoneSession::diffs() {
  return onQueue([this] { return diffs_; });
}
std::optional<std::string> PhoneSession::compareCode() {
  return onQueue([this] { return compareCode_; });
}
bool PhoneSession::removed() {
  return onQueue([this] { return removed_; });
}
std::vector<HostPairing> PhoneSession::hostPairings() {
  return onQueue([this] { return hostPairings_; });
}
std::set<std::string> PhoneSession::removedHosts() {
  return onQueue([this] { return removedHosts_; });
}
std::optional<HostPresence> PhoneSession::presence() {
  return onQueue([this] { return presence_; });
}
std::optional<PhoneSession::State> PhoneSession::state() {
  return onQueue([this] { return state_; });
}
bool PhoneSession::isPaired() { return state().has_value(); }
std::optional<std::string> PhoneSession::deviceId() {
  // One snapshot serves both the test and the value, so a forget in between can't leave this
  // reading an empty pairing.
  auto pairing = state();
  return pairing ? std::optional(pairing->deviceId) : std::nullopt;
}
std::optional<std::string> PhoneSession::macName() {
  auto pairing = state();
  return pairing ? pairing->macName : std::nullopt;
}
std::optional<std::string> PhoneSession::room() {
  auto pairing = state();
  return pairing ? std::optional(pairing->room) : std::nullopt;
}
std::optional<AnswerSignerKind> PhoneSession::signerKind() {
  return onQueue([this] { return signer_ ? std::optional(signer_->kind()) : std::nullopt; });
}
bool PhoneSession::connected() {
  // True while a link is held. After a drop it stays true until the listening thread has handled
  // the closed event.
  return onQueue([this] { return link_ != nullptr; });
}

bool PhoneSession::peerAway() {
  return onQueue([this] { return peerAway_; });
}

// Reads the state directly, so it must run on the queue. It tells a pairing the Mac ended from one
// that was never made or was forgotten here.
std::optional<PhoneFailure> PhoneSession::unpaired() const {
  if (state_) return std::nullopt;
  return PhoneFailure{removed_ ? PhoneFailure::Case::removed : PhoneFailure::Case::notPaired};
}

void PhoneSession::announce() {
  {
    // Raised under the mutex, so a waiter that has just compared the counter can't miss the change
    // before it starts to wait.
    std::lock_guard guard(announced_);
    ++announcements_;
  }
  announcedSignal_.notify_all();
  changes_.signal();
}

// Runs on the caller's thread and never enters the queue, so messages are still taken meanwhile. A
// negative time counts as zero.
void PhoneSession::waitForChange(double seconds) {
  auto deadline = waitClock_->now() + secondsSpan(std::max(seconds, 0.0));
  {
    // The block releases this lock before announce() below takes the same mutex, which isn't
    // recursive; holding it there would deadlock.
    std::unique_lock guard(announced_);
    // The wait is measured on the session's clock; the slices only bound how late its end is noticed.
    for (auto seen = announcements_;;) {
      if (announcements_ != seen || closing_) return;
      auto now = waitClock_->now();
      if (now >= deadline) break;
      // With 250 ms left and no change, the waits are 100, 100 and 50 ms, and the session's clock
      // is read again after each.
      announcedSignal_.wait_for(guard, std::min<clocks::Duration>(deadline - now, std::chrono::milliseconds(100)));
    }
  }
  // A wait that ran out wakes the others too, as any announcement does.
  announce();
}

}  // namespace VornShared

// Pairing with a Mac from its invite, and forgetting a pairing.
#include "vornshared/phone/phone_session.h"

#include "common/base64.h"
#include "vornshared/phone/boot_clock.h"
#include "vornshared/relay/pairing_invite.h"
#include "vornshared/relay/relay_random.h"
#include "vornshared/relay/sealing.h"
#include "vornshared/runtime/random.h"

#include <algorithm>

namespace VornShared {
namespace {

PhoneError failure(PhoneFailure::Case kind) { return PhoneFailure{kind}; }

// Each alternative of the opening error is itself an alternative of PhoneError, so visiting it
// rewraps the error without losing its kind.
PhoneError openError(const Sealing::OpenError& error) {
  return std::visit([](const auto& failure) { return PhoneError(failure); }, error);
}

// The temporary buffer is wiped once copied, so the returned array is the copy that remains.
hpke::Key newKey() {
  auto bytes = randomBytes(hpke::Key{}.size());
  hpke::Key key{};
  std::copy(bytes.begin(), bytes.end(), key.begin());
  std::fill(bytes.begin(), bytes.end(), 0);
  return key;
}

std::string raw(const hpke::Key& key) { return std::string(key.begin(), key.end()); }

}  // namespace

// Runs on the caller's thread and enters the queue only for steps that touch the session's state
// or store, so other operations go on during the network calls and sleeps. The invite is checked
// in full first: a bad or expired one returns before the present pairing is forgotten.
PhoneSession::Result<> PhoneSession::pair(std::string_view text, const std::optional<std::string>& relayGiven,
                                          double timeout) {
  auto invite = PairingInvite::parse(text);
  // The size check also guards the copy below, which writes into a fixed array and would overrun
  // it with a longer key.
  if (!invite || invite->macKey.size() != hpke::Key{}.size())
    return std::unexpected(failure(PhoneFailure::Case::badInvite));
  hpke::Key macKey{};
  std::copy(invite->macKey.begin(), invite->macKey.end(), macKey.begin());
  auto relay = relayGiven ? relayGiven : invite->relayURL();
  if (!relay) return std::unexpected(failure(PhoneFailure::Case::badInvite));
  if (invite->expired(clock_())) return std::unexpected(failure(PhoneFailure::Case::expiredInvite));

  hpke::Key key = newKey();
  std::optional<PairingKey> keeping;
  auto begun = onQueue([&]() -> Result<std::shared_ptr<const AnswerSigner>> {
    if (auto forgot = forgetNow(); !forgot) return std::unexpected(forgot.error());
    removed_ = false;
    auto signer = AnswerSigners::loadOrCreate(store_);
    if (!signer) return std::unexpected(PhoneError(signer.error()));
    auto kept = PairingKey::keep(store_, key);
    if (!kept) return std::unexpected(PhoneError(kept.error()));
    keeping.emplace(std::move(*kept));
    return confirming(std::move(*signer));
  });
  // Every way out from here deletes the pairing key, on the queue that owns the store.
  struct Drop {
    // Declared after `keeping`, so it is destroyed first and empties it on the queue; the
    // optional's own destructor then has nothing left to delete. When `begun` failed before a key
    // was kept, the reset does nothing.
    PhoneSession& session;
    std::optional<PairingKey>& keeping;
    ~Drop() {
      session.onQueue([this] { keeping.reset(); });
    }
  } drop{*this, keeping};
  if (!begun) return std::unexpected(begun.error());

  auto publicKey = hpke::public_of(key);
  if (!publicKey) return std::unexpected(PhoneError(hpke::Error::unusable_key));
  RelayLink link(*relay, invite->room, {trust_, waitClock_});
  std::string pairing = RelayRandom::hex(16);
  PairRequest request{invite->otc, deviceName_, base64::encode(std::span<const uint8_t>(*publicKey)),
                      base64::encode((*begun)->publicKey()), std::nullopt};
  // The phone has no device id yet, so it signs itself with the random pairing id, the same one
  // the reply is fetched by. The message is number 1, which paired() records as the last one sent.
  auto envelope = Sealing::seal({1, clock_(), request}, invite->room, "pairing:" + pairing, "mac",
                                static_cast<std::uint64_t>(pairingTtl), RelayRandom::hex(16), macKey);
  if (!envelope) return std::unexpected(PhoneError(envelope.error()));
  if (auto sent = link.sendPairRequest(*envelope); !sent) return std::unexpected(PhoneError(sent.error()));
  onQueue([&] {
    // Set once the request has left, so the person can compare the code while the loop below waits
    // for the Mac.
    compareCode_ = PairingInvite::compareCode(invite->macKey, raw(*publicKey), invite->room);
    changes_.signal();
  });

  auto deadline = waitClock_->now() + secondsSpan(timeout);
  // Polls about once a second, and the time spent fetching counts too: a timeout of 120 gives at
  // most some 120 tries, and zero or less gives none and ends as timed out. A fetch error ends the
  // pairing at once, while an absent reply or one of another kind is waited past.
  while (waitClock_->now() < deadline) {
    auto reply = link.fetchPairReply(pairing);
    if (!reply) return std::unexpected(PhoneError(reply.error()));
    if (*reply) {
      // Opened with the invite's Mac key as the sender's, which ties the reply to the Mac whose
      // invite was scanned.
      auto message = Sealing::open(**reply, key, &macKey);
      if (!message) return std::unexpected(openError(message.error()));
      if (const auto* ok = std::get_if<PairOK>(&message->body))
        return onQueue([&] { return paired(*invite, *relay, key, *begun, *message, *ok); });
      if (const auto* refused = std::get_if<PairRefused>(&message->body)) {
        onQueue([this] { dropSigningKey(); });
        return std::unexpected(PhoneError(PhoneFailure::refusedBy(*refused)));
      }
    }
    waitClock_->sleep(std::chrono::seconds(1));
  }
  onQueue([this] { dropSigningKey(); });
  return std::unexpected(failure(PhoneFailure::Case::pairingTimedOut));
}

PhoneSession::Result<> PhoneSession::paired(const PairingInvite& invite, const std::string& relay, const hpke::Key& key,
                                            std::shared_ptr<const AnswerSigner> signer, const RelayMessage& reply,
                                            const PairOK& ok) {
  hpke::Key macKey{};
  std::copy(invite.macKey.begin(), invite.macKey.end(), macKey.begin());
  // The reply's number becomes the highest accepted, so with a reply numbered 5 takeEnvelope
  // refuses 5 and below and takes 6.
  State state{invite.room, macKey, ok.macName, ok.deviceId, ok.deviceToken, relay, key, 1, reply.seq};
  // Saved before anything changes in memory, so a failed write leaves the session unpaired and not
  // paired until the next start only.
  if (auto saved = state.save(store_); !saved) return std::unexpected(PhoneError(saved.error()));
  state_ = std::move(state);
  signer_ = std::move(signer);
  changes_.signal();
  return {};
}

PhoneSession::Result<> PhoneSession::forget() {
  return onQueue([this] { return forgetNow(); });
}

// Memory is cleared before the store is touched, so a failed deletion still leaves this session
// unpaired and its socket closed, though the stored item may remain for the next make(). It also
// resets removed_, which is why callers acting on a removal set that flag afterwards.
PhoneSession::Result<> PhoneSession::forgetNow() {
  stopNow();
  removed_ = false;
  peerAway_ = false;
  state_.reset();
  signer_.reset();
  dropWhatWasSent();
  hostPairings_.clear();
  removedHosts_.clear();
  if (auto deleted = store_.delete_(account); !deleted) return std::unexpected(PhoneError(deleted.error()));
  // The signing key goes only when this session signs from its own store and no other session's
  // pairing depends on it.
  if (!signerStore_ && !keyInUse()) {
    if (auto deleted = store_.delete_(signingKeyAccount); !deleted) return std::unexpected(PhoneError(deleted.error()));
  }
  changes_.signal();
  return {};
}

// Leaves the offered and removed hosts alone; forgetNow clears those itself.
void PhoneSession::dropWhatWasSent() {
  questions_.clear();
  outcomes_.clear();
  recaps_.clear();
  stops_.clear();
  diffs_.clear();
  status_.reset();
  presence_.reset();
}

bool PhoneSession::keyInUse() {
  if (!keyUser_) return false;
  auto held = keyUser_->read(account);
  // A store that can't be read may still hold a pairing that signs with the key.
  return !held || held->has_value();
}

// Used when a pairing is refused or times out. It is best effort: a failed removal doesn't replace
// the outcome the caller reports.
void PhoneSession::dropSigningKey() {
  if (!keyInUse()) (void)AnswerSigners::remove(store_);
}

}  // namespace VornShared

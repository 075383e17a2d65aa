// A cloud machine's pairing taken over from an offer the Mac passed on, and
// what the phone asks of that machine: waking it, saying it is here,
// starting a task, bringing work back and taking an agent through its sign-in.
#include "vornshared/phone/phone_session.h"

#include "common/base64.h"
#include "vornshared/relay/phone_requests.h"
#include "vornshared/relay/relay_random.h"
#include "vornshared/words/unicode_text.h"

namespace VornShared {
namespace {

PhoneError failure(PhoneFailure::Case kind) { return PhoneFailure{kind}; }

// SignInInput::fits decides; the rest only finds the reason for a refusal. Length is counted in
// graphemes, so an accented letter or emoji made of several code points counts once. Whatever is
// neither empty nor too long is reported as a control character.
std::optional<PhoneText::Problem> signInProblem(std::string_view text) {
  if (SignInInput::fits(text)) return std::nullopt;
  if (text.empty()) return PhoneText::Problem::empty;
  if (graphemes(text).size() > SignInInput::most) return PhoneText::Problem::tooLong;
  return PhoneText::Problem::control;
}

}  // namespace

std::optional<hpke::Key> PhoneSession::phoneKey() {
  return onQueue([this] { return state_ ? std::optional(state_->key) : std::nullopt; });
}

// Replaces the current pairing with the offered machine's, all in one block on the queue so that
// other queued work doesn't see it half done. An offer for the room and device already held
// changes nothing, which keeps the live connection and the numbering.
PhoneSession::Result<> PhoneSession::adopt(const HostPairing& offer, const hpke::Key& key) {
  return onQueue([&]() -> Result<> {
    if (state_ && state_->room == offer.room && state_->deviceId == offer.deviceId) return {};
    // The old room's connection and leftovers go before the new state comes in, so they aren't
    // taken for the new room's.
    stopNow();
    dropWhatWasSent();
    removed_ = false;
    State adopted{offer.room,  offer.hostKey, offer.name, offer.deviceId, offer.token,
                  offer.relay, key,           0,          offer.hostSeq};
    // Saved before state_ is replaced: if the store refuses, the session still holds its former
    // pairing, though its connection has been stopped.
    if (auto saved = adopted.save(store_); !saved) return std::unexpected(PhoneError(saved.error()));
    state_ = std::move(adopted);
    auto signer = AnswerSigners::load(signerStore_ ? *signerStore_ : store_);
    if (!signer) return std::unexpected(PhoneError(signer.error()));
    // Without a stored signer this is null. Signed requests and answers then fail with notPaired,
    // while unsigned ones can still be sent.
    signer_ = *signer ? confirming(std::move(**signer)) : nullptr;
    changes_.signal();
    return {};
  });
}

// Drops the held offers for this room, however many there are; none held is fine.
void PhoneSession::adopted(std::string_view room) {
  onQueue([&] { std::erase_if(hostPairings_, [&](const HostPairing& held) { return held.room == room; }); });
}

void PhoneSession::forgotHost(std::string_view room) {
  onQueue([&] { removedHosts_.erase(std::string(room)); });
}

// The wake goes through the link rather than as a sealed message, so it takes no number. A missing
// link is made first, and link_ is tested again because connectNow can succeed without leaving
// one.
PhoneSession::Result<> PhoneSession::wakeHost() {
  return onQueue([this]() -> Result<> {
    if (auto failed = unpaired()) return std::unexpected(PhoneError(*failed));
    if (!link_) {
      if (auto connected = connectNow(); !connected) return connected;
      if (!link_) return std::unexpected(failure(PhoneFailure::Case::notPaired));
    }
    if (auto woken = link_->wake(); !woken) return std::unexpected(PhoneError(woken.error()));
    return {};
  });
}

// Sent unsigned and without waiting for an outcome, unlike the requests below, so success means
// only that the message was sent.
PhoneSession::Result<> PhoneSession::here() {
  return onQueue([this]() -> Result<> {
    if (auto failed = unpaired()) return std::unexpected(PhoneError(*failed));
    RelayMessage message{nextSeqNow(), clock_(), Here{}};
    return sendSealedNow(message.json());
  });
}

// The common start of the requests below. Pairing, signer and text are checked in that order, so
// an unpaired phone hears about the pairing even when its text is bad too, and a refused request
// uses up no number. The returned copy lets the caller sign off the queue.
PhoneSession::Result<PhoneSession::Draft> PhoneSession::draft(bool signs, std::optional<PhoneText::Problem> problem) {
  return onQueue([&]() -> Result<Draft> {
    if (auto failed = unpaired()) return std::unexpected(PhoneError(*failed));
    if (signs && !signer_) return std::unexpected(failure(PhoneFailure::Case::notPaired));
    if (problem) return std::unexpected(PhoneError(PhoneFailure::badText(*problem)));
    // Numbered before the signer may pause, so a message sent meanwhile leaves first with a higher one.
    std::string id = RelayRandom::hex(16);
    std::uint64_t seq = nextSeqNow();
    return Draft{*state_, signer_, std::move(id), seq, clock_()};
  });
}

// The common end of the requests: seal, send, call sent, then wait for the outcome that carries
// the draft's id. The number must be the draft's, since a signed body was signed with it; only the
// message time is fresh.
PhoneSession::Result<PhoneSession::Delivery> PhoneSession::request(const Draft& drafted, const RelayMessage::Body& body,
                                                                   const std::function<void()>& sent) {
  // Taken before sending, so a quick outcome isn't missed by the wait.
  auto count = onQueue([this] { return outcomes_.size(); });
  std::string bytes = RelayMessage{drafted.seq, clock_(), body}.json();
  if (auto done = onQueue([&] { return sendSealedNow(bytes); }); !done) return std::unexpected(done.error());
  if (sent) sent();
  return Delivery{waitForOutcome(drafted.id, count, static_cast<double>(waits_))};
}

// The request is tidied once, and that text is checked, signed and sent. The signature covers the
// draft's id, number and signing time, so the draft has to come first and the same values must go
// into the body. The signer runs off the queue and may wait for the person.
PhoneSession::Result<PhoneSession::Delivery> PhoneSession::startTask(std::string_view project, std::string_view kind,
                                                                     std::string_view request, std::string_view reason,
                                                                     const std::function<void()>& sent) {
  std::string tidied = PhoneText::tidy(request);
  auto drafted = draft(true, TaskStart::problem(tidied));
  if (!drafted) return std::unexpected(drafted.error());
  const State& pairing = drafted->pairing;
  auto signature = drafted->signer->sign(TaskStart::bytes(pairing.room, pairing.deviceId, drafted->id, project, kind,
                                                          tidied, drafted->seq, drafted->signedAt),
                                         reason);
  if (!signature) return std::unexpected(PhoneError(signature.error()));
  TaskStart body{drafted->id,      std::string(project), std::string(kind),         tidied,
                 pairing.deviceId, drafted->signedAt,    base64::encode(*signature)};
  // The string parameter named request hides the method, hence this->.
  return this->request(*drafted, body, sent);
}

// Follows the same order as startTask: draft, sign off the queue, send. An absent task is passed
// on as absent to both the signed bytes and the body, so the two agree.
PhoneSession::Result<PhoneSession::Delivery> PhoneSession::bringBack(std::string_view project,
                                                                     const std::optional<std::string>& task,
                                                                     std::string_view reason,
                                                                     const std::function<void()>& sent) {
  auto drafted = draft(true);
  if (!drafted) return std::unexpected(drafted.error());
  const State& pairing = drafted->pairing;
  auto signature = drafted->signer->sign(BringBackRequest::bytes(pairing.room, pairing.deviceId, drafted->id, project,
                                                                 task, drafted->seq, drafted->signedAt),
                                         reason);
  if (!signature) return std::unexpected(PhoneError(signature.error()));
  BringBackRequest body{drafted->id,      std::string(project), task,
                        pairing.deviceId, drafted->signedAt,    base64::encode(*signature)};
  return request(*drafted, body, sent);
}

// Unsigned, like the other two sign-in calls, so it works on a phone that has no signer.
PhoneSession::Result<PhoneSession::Delivery> PhoneSession::signIn(std::string_view kind) {
  auto drafted = draft(false);
  if (!drafted) return std::unexpected(drafted.error());
  return request(*drafted, SignInRequest{drafted->id, std::string(kind), drafted->pairing.deviceId});
}

// The text is checked but not tidied: it is sent exactly as typed, since changing a code could
// spoil it.
PhoneSession::Result<PhoneSession::Delivery> PhoneSession::signInInput(std::string_view job, std::string_view text) {
  auto drafted = draft(false, signInProblem(text));
  if (!drafted) return std::unexpected(drafted.error());
  return request(*drafted, SignInInput{drafted->id, std::string(job), std::string(text), drafted->pairing.deviceId});
}

// The cancel has an id of its own, so the wait is for the outcome of the cancel and not of the job
// it names.
PhoneSession::Result<PhoneSession::Delivery> PhoneSession::signInCancel(std::string_view job) {
  auto drafted = draft(false);
  if (!drafted) return std::unexpected(drafted.error());
  return request(*drafted, SignInCancel{drafted->id, std::string(job), drafted->pairing.deviceId});
}

}  // namespace VornShared

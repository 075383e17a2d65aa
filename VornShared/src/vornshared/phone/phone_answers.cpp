// Answers from the phone: checked against the Mac's offer, numbered,
// signed when the Mac will demand it, sealed to the Mac, and the wait for
// the outcome the Mac's next status reports.
#include "vornshared/phone/phone_session.h"

#include "common/base64.h"
#include "vornshared/phone/boot_clock.h"
#include "vornshared/relay/relay_json.h"
#include "vornshared/words/command_text.h"
#include "vornshared/words/localized.h"

namespace VornShared {
// Checks the pick on the queue, then signs and sends it through sendAnswer, outside that block,
// because signing may take as long as the person does. The result is the number the answer was
// sent under, not its outcome.
PhoneSession::Result<std::uint64_t> PhoneSession::answer(std::string_view questionId, const PhonePick& pick) {
  struct Checked {
    PhonePick pick;
    bool sign = false;
    std::uint64_t seq = 0;
  };
  auto checked = onQueue([&]() -> Result<Checked> {
    auto fail = [](auto failure) { return std::unexpected(PhoneError(PhoneFailure(failure))); };
    auto found = questions_.find(std::string(questionId));
    if (found == questions_.end()) return fail(PhoneFailure{PhoneFailure::Case::notOffered});
    const QuestionOffer& offer = found->second;
    if (offer.phone == QuestionOffer::Phone::macOnly) return fail(PhoneFailure{PhoneFailure::Case::macOnly});
    // The Mac's outcome said it went: the same question isn't answered twice.
    using Result = RelayStatus::Outcome::Result;
    // Only these two results close a question. After an outcome with another result the same
    // question can be answered again.
    if (std::ranges::any_of(outcomes_, [&](const RelayStatus::Outcome& outcome) {
          return outcome.questionId == questionId &&
                 (outcome.result == Result::sent || outcome.result == Result::answered);
        }))
      return fail(PhoneFailure{PhoneFailure::Case::answered});
    // The tidied copy is what gets checked, signed and sent, so the signature covers the same text
    // that travels in the message.
    PhonePick tidied = pick;
    if (pick.text) {
      tidied.text = PhoneText::tidy(*pick.text);
      if (auto problem = PhoneText::problem(*tidied.text)) return fail(PhoneFailure::badText(*problem));
    }
    // No value here means the pick doesn't go with this offer, which is different from a value of
    // false, an allowed pick that needs no signature.
    auto sign = MacRoom::needsSignature(offer, tidied);
    if (!sign) return fail(PhoneFailure{PhoneFailure::Case::notOffered});
    // The number is taken last, so a pick refused by one of the checks above doesn't use one up.
    return Checked{std::move(tidied), *sign, nextSeqNow()};
  });
  if (!checked) return std::unexpected(checked.error());
  if (auto sent = sendAnswer(questionId, checked->pick, checked->sign, checked->seq); !sent)
    return std::unexpected(sent.error());
  return checked->seq;
}

PhoneSession::Result<PhoneSession::Delivery> PhoneSession::answerAndWait(std::string_view questionId,
                                                                         const PhonePick& pick,
                                                                         std::optional<double> wait,
                                                                         const std::function<void()>& sent) {
  // Counted before sending, so an outcome that arrives before the wait begins is still seen, while
  // older outcomes for the same question are passed over.
  auto count = onQueue([this] { return outcomes_.size(); });
  if (auto answered = answer(questionId, pick); !answered) return std::unexpected(answered.error());
  if (sent) sent();
  return Delivery{waitForOutcome(std::string(questionId), count, wait.value_or(static_cast<double>(waits_)))};
}

// Skips the checks answer() makes of the offer, the earlier outcomes and the text; the caller also
// decides whether to sign. A given seq is used as it stands and leaves the saved counter alone.
PhoneSession::Result<std::uint64_t> PhoneSession::send(std::string_view questionId, const PhonePick& pick, bool sign,
                                                       std::optional<std::uint64_t> seq) {
  std::uint64_t used = seq ? *seq : onQueue([this] { return nextSeqNow(); });
  if (auto sent = sendAnswer(questionId, pick, sign, used); !sent) return std::unexpected(sent.error());
  return used;
}

PhoneSession::Result<> PhoneSession::sendRaw(const Json& object) {
  std::string bytes = RelayJSON::written(object);
  return onQueue([&] { return sendSealedNow(bytes); });
}

// Works in three steps: copy what is needed on the queue, sign off it, then seal and send on it
// again. The copied state keeps the room, device and signing time the same in the signature and
// the message, even if the session changes while the person is being asked.
PhoneSession::Result<> PhoneSession::sendAnswer(std::string_view questionId, const PhonePick& pick, bool sign,
                                                std::uint64_t seq) {
  struct Draft {
    State state;
    std::shared_ptr<const AnswerSigner> signer;
    std::string reason;
    std::int64_t signedAt = 0;
  };
  auto draft = onQueue([&]() -> Result<Draft> {
    if (auto failure = unpaired()) return std::unexpected(PhoneError(*failure));
    if (sign && !signer_) return std::unexpected(PhoneError(PhoneFailure{PhoneFailure::Case::notPaired}));
    return Draft{*state_, signer_, sign ? reasonFor(questionId) : std::string(), clock_()};
  });
  if (!draft) return std::unexpected(draft.error());
  std::optional<std::string> signature;
  if (sign) {
    // Off the queue: the signer may ask the person first.
    auto bytes = AnswerSignature::bytes(draft->state.room, draft->state.deviceId, questionId, pick.key, seq,
                                        draft->signedAt, pick.ticked, pick.text);
    auto signedBytes = draft->signer->sign(bytes, draft->reason);
    if (!signedBytes) return std::unexpected(PhoneError(signedBytes.error()));
    signature = base64::encode(*signedBytes);
  }
  // The message's own time is read after signing and can be later than signedAt. The number,
  // signedAt, ticks and text must match the signed bytes exactly.
  RelayMessage message{seq, clock_(),
                       PhoneAnswer{std::string(questionId), pick.key, draft->state.deviceId, draft->signedAt,
                                   std::move(signature), pick.ticked, pick.text}};
  std::string bytes = message.json();
  return onQueue([&] { return sendSealedNow(bytes); });
}

std::uint64_t PhoneSession::nextSeqForTests() {
  return onQueue([this] { return nextSeqNow(); });
}

// Runs inside the queue, as its callers here do, so two messages can't take the same number. It
// counts up before returning: a saved 41 gives 42. Without a pairing it returns 0 and counts
// nothing.
std::uint64_t PhoneSession::nextSeqNow() {
  if (!state_) return 0;
  ++state_->seq;
  (void)state_->save(store_);
  return state_->seq;
}

void PhoneSession::useUndoReason(std::function<std::string(const std::string&)> reason) {
  onQueue([&] { undoReason_ = std::move(reason); });
}

void PhoneSession::useReasons(std::function<std::optional<std::string>(const QuestionOffer&)> reasons) {
  onQueue([&] { reasons_ = std::move(reasons); });
}

// The first match wins: the reason from reasons_, then the undo reason for an undo offer, then the
// command's or the agent's name. A question no longer held still gets a plain reason, so signing
// can go on without its offer.
std::string PhoneSession::reasonFor(std::string_view questionId) const {
  auto found = questions_.find(std::string(questionId));
  if (found == questions_.end()) return L("Answer");
  const QuestionOffer& offer = found->second;
  if (auto given = reasons_(offer)) return *given;
  if (offer.kind == QuestionOffer::Kind::undo) return undoReason_(offer.agent.name);
  return answerReason(offer);
}

std::string PhoneSession::answerReason(const QuestionOffer& offer) {
  if (offer.command && !offer.command->empty()) return CommandText::answerReason(offer.agent.name, *offer.command);
  return L("Answer %@", {offer.agent.name});
}

// Looks for an outcome, then sleeps until something changes or the deadline comes, and starts
// over. The outcome is looked for before the deadline is checked, so a wait of 0 still gets one
// look. An empty result means no outcome came in time, not that the answer failed.
std::optional<RelayStatus::Outcome> PhoneSession::waitForOutcome(const std::string& id, std::size_t count,
                                                                 double wait) {
  // Read once, so a message sent during the wait doesn't change which envelope's queue report is
  // looked up.
  auto last = onQueue([this] { return lastEnvelope_; });
  auto deadline = waitClock_->now() + secondsSpan(wait);
  for (;;) {
    auto [found, queued] = onQueue([&] {
      std::optional<RelayStatus::Outcome> outcome;
      // Goes from the newest back to the first one added since count. With count 3 and 5 outcomes
      // held it looks at indexes 4 and 3, so the latest outcome for this id wins.
      for (auto at = outcomes_.size(); at > count && !outcome; --at)
        if (outcomes_[at - 1].questionId == id) outcome = outcomes_[at - 1];
      std::optional<clocks::Steady> queuedAt;
      if (last)
        if (auto it = queuedAt_.find(*last); it != queuedAt_.end()) queuedAt = it->second;
      return std::pair(outcome, queuedAt);
    });
    if (found) return found;
    auto now = waitClock_->now();
    if (now >= deadline) {
      // Neither an outcome nor a queue report: the socket may be dead, so it is made anew.
      if (last && !queued)
        onQueue([this] {
          stopNow();
          stopped_ = false;
          (void)connectNow();
        });
      return std::nullopt;
    }
    // The Mac is away and the relay holds the answer: it may come until the relay lets it go.
    if (queued) deadline = std::max(deadline, *queued + std::chrono::seconds(hold_ + 1));
    // At least 50 ms, so a deadline that is almost reached doesn't turn the loop into a busy one.
    waitForChange(std::max(0.05, std::chrono::duration<double>(deadline - now).count()));
  }
}

}  // namespace VornShared

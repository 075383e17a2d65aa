// What a paired phone sends inside the room: answers, checked against the
// offer they name, carried out at most once through the core and reported
// to that phone alone, and requests for a changed file's diff.
#include "vornshared/room/mac_room.h"

#include "base/json/read.h"
#include "common/failure_code.h"
#include "vornshared/relay/answer_signature.h"
#include "vornshared/relay/sealing.h"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace VornShared {

using Result = RelayStatus::Outcome::Result;
using Option = QuestionOffer::Option;

namespace {

const char* const notOffered = "That option wasn't offered. Nothing was sent.";

// Wraps a refusal whose message reaches the phone as the outcome's label, by way of report in
// intake.
PickCheck refusing(Result result, std::string message) { return {PickCheck::refuse{result, std::move(message)}}; }
PickCheck taking(bool signed_) { return {PickCheck::take{signed_}}; }

std::string onMacText(const Option& option) { return "Answer \"" + option.label + "\" on your Mac. Nothing was sent."; }

// Returns a pointer into the offer's own choices, so it is good only while that offer lives
// unchanged. With two equal keys the first one wins.
const Option* optionWith(const QuestionOffer& offer, std::int64_t key) {
  auto found = std::find_if(offer.choices.begin(), offer.choices.end(), [&](const Option& o) { return o.key == key; });
  return found == offer.choices.end() ? nullptr : &*found;
}

// Checks a pick that names one option and has no tick list. Typed words need an option that takes
// text, and a plain pick needs one that isn't onMac. An onMac option that takes nothing answers
// macOnly instead of refused, so the person learns where to go.
PickCheck checkSingle(const PhonePick& pick, const QuestionOffer& offer) {
  const Option* option = optionWith(offer, pick.key);
  if (!option) return refusing(Result::refused, notOffered);
  bool signed_ = MacRoom::needsSignature(offer, *option);
  if (pick.text) {
    // In an offer that takes several answers, typed words must come with a tick list, even an
    // empty one, and go through checkTicked.
    if (option->takes == Option::Takes::text && !offer.takesSeveral()) return taking(signed_);
    if (!option->takes && option->kind == Option::Kind::onMac) return refusing(Result::macOnly, onMacText(*option));
    return refusing(Result::refused, notOffered);
  }
  if (option->kind != Option::Kind::onMac) return taking(signed_);
  if (!option->takes) return refusing(Result::macOnly, onMacText(*option));
  return refusing(Result::refused, notOffered);
}

// Checks a whole tick list against an offer that takes several. One bad key refuses the entire
// answer, so no part of a list is ever carried out alone.
PickCheck checkTicked(const PhonePick& pick, const QuestionOffer& offer) {
  const auto& ticked = *pick.ticked;
  if (!offer.takesSeveral()) return refusing(Result::refused, notOffered);
  for (std::size_t i = 0; i < ticked.size(); ++i) {
    // Looks for the key among those before it: in 2, 3, 2 the last 2 is found at the front and the
    // answer is refused. A repeat would otherwise queue two toggles for the same option in
    // applyTicks.
    if (std::find(ticked.begin(), ticked.begin() + i, ticked[i]) != ticked.begin() + i)
      return refusing(Result::refused, notOffered);
    const Option* option = optionWith(offer, ticked[i]);
    if (!option || option->takes != Option::Takes::tick) return refusing(Result::refused, notOffered);
  }
  // With typed words the pick's key names the text option, and the tick list may be empty because
  // the words are an answer by themselves.
  if (pick.text) {
    const Option* typed = optionWith(offer, pick.key);
    if (!typed || typed->takes != Option::Takes::text) return refusing(Result::refused, notOffered);
    // No decline option lowers the need here: a list is signed whenever the offer has side
    // effects.
    return taking(offer.sideEffects);
  }
  // Without typed words the key has no use and must be 0, so a pick can't carry a plain option
  // beside its list.
  if (pick.key != 0) return refusing(Result::refused, notOffered);
  if (ticked.empty()) return refusing(Result::refused, "Nothing was ticked. Nothing was sent.");
  return taking(offer.sideEffects);
}

// Best effort, for the reply to a message that didn't read.
std::string questionIdIn(std::string_view bytes) {
  auto parsed = json::parse(bytes);
  if (!parsed || !parsed->is_object()) return "";
  auto id = parsed->find("question_id");
  return id != parsed->end() && id->is_string() ? id->get<std::string>() : "";
}

// Turns the core's code into the result the phone gets. A code not listed here counts as refused,
// and finish passes the core's message on with it.
Result resultOf(const CoreRefusal& refusal) {
  if (refusal.code == failure_code::stale) return Result::stale;
  if (refusal.code == failure_code::answered || refusal.code == failure_code::talk_refused) return Result::answered;
  return Result::refused;
}

// Reads the number after the first five characters, whatever those are: "abcde42" gives 42, while
// "abcde4x", "abcde" and a number too large for 64 bits give nothing.
std::optional<std::uint64_t> talkNumber(std::string_view questionId) {
  // The start is held to the string's length because substr throws when it begins past the end.
  auto digits = questionId.substr(std::min<std::size_t>(5, questionId.size()));
  std::uint64_t number = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // from_chars stops at the first character that isn't a digit without calling it an error, so the
  // end has to be compared too.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return number;
}

std::string joined(const std::vector<std::string>& labels) {
  std::string text;
  for (const auto& label : labels) text += (text.empty() ? "" : ", ") + label;
  return text;
}

}  // namespace

// All that carry and finish need, copied out of the room. The core is called off the queue, and by
// then the offer or the device may have left the room's own lists.
struct MacRoom::Carry {
  // Tells finish which set holds the question's id: acted_ keeps it after a success, applying_
  // gives it up either way.
  enum class Guard { none, acted, applying };
  Device device;
  std::string questionId;
  std::string target;
  QuestionOffer offer;
  PhonePick pick;
  Guard guard = Guard::none;
};

// Device and pick are part of the key, so only the same answer from the same phone counts as a
// repeat. Tick lists compare in order: 1, 2 and 2, 1 are different answers.
bool MacRoom::AnswerKey::operator<(const AnswerKey& other) const {
  return std::tie(question, device, pick.key, pick.ticked, pick.text) <
         std::tie(other.question, other.device, other.pick.key, other.pick.ticked, other.pick.text);
}

// Decides if a pick fits the offer without changing anything. Problems in typed words are reported
// before the option is looked up, and the presence of a tick list, even an empty one, picks the
// stricter path.
PickCheck MacRoom::check(const PhonePick& pick, const QuestionOffer& offer) {
  if (offer.phone == QuestionOffer::Phone::macOnly) return refusing(Result::macOnly, "Answer this one on the Mac.");
  if (pick.text)
    if (auto problem = PhoneText::problem(*pick.text)) return refusing(Result::refused, PhoneText::sentence(*problem));
  return pick.ticked ? checkTicked(pick, offer) : checkSingle(pick, offer);
}

// Declining needs no signature even when the offer has side effects.
bool MacRoom::needsSignature(const QuestionOffer& offer, const Option& option) {
  return offer.sideEffects && option.kind != Option::Kind::decline;
}

// Gives nothing when the pick can't be taken, which differs from false, where it can go unsigned.
// A pick of a single option is only looked up, not run through check.
std::optional<bool> MacRoom::needsSignature(const QuestionOffer& offer, const PhonePick& pick) {
  if (pick.isOption()) {
    const Option* option = optionWith(offer, pick.key);
    if (!option) return std::nullopt;
    return needsSignature(offer, *option);
  }
  auto checked = check(pick, offer);
  if (const auto* taken = std::get_if<PickCheck::take>(&checked.value)) return taken->signed_;
  return std::nullopt;
}

// Runs in three steps: intake on the queue, carry off it, finish on it again. The queue stays free
// while the core works, and the guards set by intake hold the question in the meantime.
void MacRoom::takeMessage(const Envelope& envelope, const Device& device) {
  std::optional<Carry> answer;
  std::optional<DiffRequest> diff;
  queue_->sync([&] {
    // Nothing comes back when intake has dropped the message or already reported on it.
    auto taken = intake(envelope, device);
    if (!taken) return;
    if (auto* carried = std::get_if<Carry>(&*taken)) answer = std::move(*carried);
    if (auto* asked = std::get_if<DiffRequest>(&*taken)) diff = std::move(*asked);
  });
  if (diff) takeDiffRequest(*diff, device);
  if (!answer) return;
  auto done = carry(*answer);
  queue_->sync([&] { finish(*answer, done); });
}

std::optional<std::variant<MacRoom::Carry, DiffRequest>> MacRoom::intake(const Envelope& envelope,
                                                                         const Device& sender) {
  const Device* current = device(sender.id);
  if (!current) return std::nullopt;  // removed while the envelope waited
  // The room's own record is used because the device passed in may hold an old lastSeq. It is a
  // copy, so noteSeq doesn't change it.
  Device from = *current;
  auto bytes = Sealing::openBytes(envelope, state_.key, &from.hpkeKey);
  // An envelope that doesn't open with this phone's key gets no reply.
  if (!bytes) return std::nullopt;
  // Sends the outcome and yields nothing, so returning it both tells the phone and ends intake. It
  // records nothing in answered_.
  auto report = [&](std::string questionId, Result result, std::string label) {
    sendOutcome(from, {std::move(questionId), result, std::move(label)});
    return std::nullopt;
  };
  auto message = RelayMessage::from(*bytes);
  if (!message) {
    const auto* protocol = std::get_if<RelayProtocolError>(&message.error().value);
    if (protocol && protocol->kind == RelayProtocolError::Case::notAllowedFromPhone)
      return report(questionIdIn(*bytes), Result::refused,
                    "The phone can't send " + protocol->text + ". Nothing was sent.");
    return report(questionIdIn(*bytes), Result::refused, "Vorn couldn't read that answer. Nothing was sent.");
  }
  const auto* asked = std::get_if<DiffRequest>(&message->body);
  const auto* answer = std::get_if<PhoneAnswer>(&message->body);
  // The id inside the message must be that of the phone whose key opened it. A body that is
  // neither a diff request nor an answer fails here as well.
  bool ownId = (asked && asked->deviceId == from.id) || (answer && answer->deviceId == from.id);
  if (!ownId) return report("", Result::refused, "Only an answer can come from the phone.");
  // A seq is booked only for a message that passed every check: a refused
  // one with a high seq would turn every later answer away as received. A
  // diff request carries no signature, so it never books one; it only reads.
  if (asked) {
    if (from.lastSeq >= message->seq) return std::nullopt;
    return *asked;
  }
  const auto& id = answer->questionId;
  // An equal seq counts as received: with lastSeq 7, a 7 is turned away and an 8 goes on. A phone
  // that repeats an answer therefore needs a new seq.
  if (from.lastSeq >= message->seq)
    return report(id, Result::refused, "That answer was already received. Nothing more was sent.");

  auto held = offers_.find(id);
  if (held == offers_.end())
    return report(id, Result::stale,
                  id.starts_with("stop-") ? "That agent's turn is over. Nothing was stopped."
                                          : "That question isn't waiting any more. Nothing was sent.");
  const auto& offer = held->second.offer;
  // The moment of expiry itself is already too late.
  if (clock_() >= offer.expiresAt)
    return report(id, Result::stale, "That question is too old to answer from the phone. Nothing was sent.");
  auto pick = answer->pick();
  auto checked = check(pick, offer);
  if (const auto* refused = std::get_if<PickCheck::refuse>(&checked.value))
    return report(id, refused->result, refused->message);
  // The signature is checked against this seq and this room as well as the answer.
  if (std::get<PickCheck::take>(checked.value).signed_ &&
      !AnswerSignature::verify(*answer, message->seq, state_.room, from.signingKey))
    return report(id, Result::refused, "That answer wasn't confirmed with Face ID. Nothing was sent.");
  // Booked before the look into answered_, so a repeated answer uses up its seq too.
  noteSeq(message->seq, from.id);
  // A phone that lost the reply sends the same answer again and relies on the
  // first outcome; the answer itself is carried out once.
  if (auto done = answered_.find({id, from.id, pick}); done != answered_.end()) {
    sendOutcome(from, done->second);
    return std::nullopt;
  }

  // The offer is copied here, since the reference into offers_ is good only on the queue.
  Carry carried{from, id, held->second.target, offer, pick, Carry::Guard::none};
  using Kind = QuestionOffer::Kind;
  if (offer.kind == Kind::stop || offer.kind == Kind::retry) {
    // One stop or retry per question, whichever phone sends it. The same phone repeating its pick
    // was served from answered_ above; this turns away a second phone.
    if (acted_.contains(id))
      return report(id, Result::answered,
                    offer.kind == Kind::stop
                        ? offer.agent.name + " was already stopped from an iPhone. Nothing more was sent."
                        : "That task was already started again. Nothing more was started.");
    acted_.insert(id);
    carried.guard = Carry::Guard::acted;
  } else if (offer.isQuestion() && pick.ticked) {
    // Ticks take several core calls in a row. Two lists applied at once would flip each other's
    // options, so the second is turned away until finish frees the question.
    if (applying_.contains(id))
      return report(id, Result::answered, "Another answer to that question is on its way. Nothing more was sent.");
    applying_.insert(id);
    carried.guard = Carry::Guard::applying;
  }
  return carried;
}

// Calls the core or the room's task helpers and gives the line the phone shows, or the refusal. It
// relies on intake having checked the pick against this same copy of the offer.
std::expected<std::string, CoreRefusal> MacRoom::carry(const Carry& carried) {
  using Kind = QuestionOffer::Kind;
  const auto& offer = carried.offer;
  const auto& pick = carried.pick;
  const auto& name = offer.agent.name;
  auto labelled = [](Refusal done, std::string label) -> std::expected<std::string, CoreRefusal> {
    if (!done) return std::unexpected(std::move(done.error()));
    return label;
  };
  switch (offer.kind) {
    case Kind::stop:
      return labelled(core_.stopFromPhone(carried.target), "Stopped: " + name);
    case Kind::retry:
      return labelled(retryTask(carried.target), "Started again: " + name + "'s task");
    case Kind::undo:
      return labelled(undoTask(carried.questionId, carried.target), "Undone: " + name + "'s changes");
    case Kind::dialog:
    case Kind::request:
      break;
  }
  if (pick.ticked) {
    std::vector<std::string> labels;
    // Every key was found by checkTicked in this offer, so the lookup can't come back null.
    for (auto key : *pick.ticked) labels.push_back(optionWith(offer, key)->label);
    // Labels A and B with typed words give "Sent: A, B and your typed answer".
    std::string label = !pick.text       ? "Sent: " + joined(labels)
                        : labels.empty() ? "Sent: your typed answer"
                                         : "Sent: " + joined(labels) + " and your typed answer";
    return labelled(applyTicks(carried), label);
  }
  if (pick.text)
    return labelled(core_.typeFromPhone(carried.target, carried.questionId, pick.key, *pick.text),
                    "Sent: your typed answer");
  // Not null, because checkSingle took this key.
  const Option* option = optionWith(offer, pick.key);
  // A request whose id holds no number falls through and is answered like a dialog.
  if (offer.kind == Kind::request)
    if (auto number = talkNumber(carried.questionId)) {
      // An option of any kind but send declines the request.
      bool send = option->kind == Option::Kind::send;
      return labelled(core_.decideFromPhone(*number, send, carried.device.name),
                      std::string(send ? "Sent: " : "Declined: ") + name + "'s request to " + carried.target);
    }
  return labelled(core_.answerFromPhone(carried.target, carried.questionId, pick.key), "Sent: " + option->label);
}

// Makes the ticks on the Mac equal to the phone's list, then submits. Only differences are
// toggled: with 1 and 2 ticked on the Mac and 2, 3 sent, 1 is turned off, 3 is turned on and 2 is
// left alone.
MacRoom::Refusal MacRoom::applyTicks(const Carry& carried) {
  const auto& target = carried.target;
  const auto& question = carried.questionId;
  const auto& offer = carried.offer;
  std::vector<std::int64_t> ticked = carried.pick.ticked.value_or(std::vector<std::int64_t>{});
  auto onMac = core_.ticksFromPhone(target, question);
  if (!onMac) return std::unexpected(std::move(onMac.error()));
  auto tickedOnMac = [&](std::int64_t key) {
    // A key the Mac doesn't list counts as not ticked.
    auto found = onMac->find(key);
    return found != onMac->end() && found->second;
  };
  // Submitting would send the words typed on the Mac along with the phone's ticks, so this stops
  // before the first toggle.
  if (!carried.pick.text)
    for (const auto& option : offer.choices)
      if (option.takes == Option::Takes::text && tickedOnMac(option.key))
        return std::unexpected(CoreRefusal{
            "typed_on_mac", "That question has typed words ticked on your Mac. Answer it there. Nothing was sent."});

  std::vector<std::pair<std::int64_t, bool>> toggles;
  for (const auto& option : offer.choices)
    if (option.takes == Option::Takes::tick && tickedOnMac(option.key) &&
        std::find(ticked.begin(), ticked.end(), option.key) == ticked.end())
      toggles.emplace_back(option.key, false);
  for (auto key : ticked)
    if (!tickedOnMac(key)) toggles.emplace_back(key, true);
  for (auto [key, wanted] : toggles) {
    // The core returns the state after the toggle. If the tick changed on the Mac since it was
    // read, the first toggle lands on the wrong side and a second one brings it back.
    auto state = core_.toggleFromPhone(target, question, key);
    if (!state) return std::unexpected(std::move(state.error()));
    if (*state == wanted) continue;
    state = core_.toggleFromPhone(target, question, key);
    if (!state) return std::unexpected(std::move(state.error()));
    // Gives up before submitting; toggles already made stay as they are.
    if (*state != wanted)
      return std::unexpected(
          CoreRefusal{"tick_not_shown", "Vorn couldn't tick that answer on your Mac. Nothing was submitted."});
  }
  // Words go in after the ticks and before the submit, and a failure here leaves the question
  // unsubmitted.
  if (carried.pick.text)
    if (auto typed = core_.typeFromPhone(target, question, carried.pick.key, *carried.pick.text); !typed) return typed;
  return core_.submitFromPhone(target, question);
}

// Must run on the queue, as it changes the sets that intake reads.
void MacRoom::finish(const Carry& carried, const std::expected<std::string, CoreRefusal>& done) {
  // A stop or retry that failed frees the question for another try; one that worked keeps it
  // closed to every phone.
  if (carried.guard == Carry::Guard::acted && !done) acted_.erase(carried.questionId);
  if (carried.guard == Carry::Guard::applying) applying_.erase(carried.questionId);
  Outcome outcome = done ? Outcome{carried.questionId, Result::sent, *done}
                         : Outcome{carried.questionId, resultOf(done.error()), done.error().message};
  // The service was out of reach: the phone may send the same answer again.
  if (done || done.error().code != failure_code::unreachable)
    answered_[{carried.questionId, carried.device.id, carried.pick}] = outcome;
  sendOutcome(carried.device, outcome);
}

// Does nothing for a phone that is no longer in the room.
void MacRoom::noteSeq(std::uint64_t seq, std::string_view deviceId) {
  auto found =
      std::find_if(state_.devices.begin(), state_.devices.end(), [&](const Device& d) { return d.id == deviceId; });
  if (found == state_.devices.end()) return;
  found->lastSeq = seq;
  // Stored at once, so a room read back from the store still turns this seq away.
  save();
}

// Logs the outcome and sends it to this one phone.
void MacRoom::sendOutcome(const Device& device, const Outcome& outcome) {
  auto at = clock_();
  std::optional<std::string> agent;
  // The offer may be gone by now, and then the log entry has no agent name.
  if (auto held = offers_.find(outcome.questionId); held != offers_.end()) agent = held->second.offer.agent.name;
  log_.push_back({at, device.name, outcome, agent});
  changes_.signal();
  RelayStatus status = lastStatus_.value_or(RelayStatus{});
  // Replaces whatever outcomes the copied status held, so the phone gets this one alone.
  // lastStatus_ itself stays unchanged.
  status.outcomes = {outcome};
  status.pushes = true;
  sendNow(status, device, std::nullopt);
}

}  // namespace VornShared

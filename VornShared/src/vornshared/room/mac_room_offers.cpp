// What the phones are offered of the inbox: question offers, stop offers
// and the status, and what a phone that shows up again gets once more.
#include "vornshared/room/mac_room.h"

#include "vornshared/models/live_step.h"
#include "vornshared/models/stuck.h"
#include "vornshared/relay/relay_random.h"

#include <algorithm>

namespace VornShared {
namespace {

using Option = QuestionOffer::Option;

// The agent's part of an offer about an entry.
QuestionOffer::Agent agentOf(const Entry& entry) {
  // The id joins the origin's raw value and the pane id with a colon. The title is left empty
  // here: offer(entries) and offerStops copy it in from the entry afterwards.
  return {std::string(rawValue(entry.origin)) + ":" + entry.paneId, entry.target, entry.kind, entry.project,
          std::nullopt};
}

// Every option starts as onMac with nothing to take, which means the phone can't pick it, and is
// opened up only by the cases below. Typed and tickable options keep the kind onMac and are told
// apart by `takes`, so a check for "usable on the phone" has to look at both members.
Option optionOf(const Choice& choice, bool several) {
  Option option{choice.key, choice.label, Option::Kind::onMac, choice.description, std::nullopt};
  if (several) {
    // Where several answers may be ticked, a lasting choice or one whose `ticked` tests false
    // stays on the Mac.
    if (choice.lasting || !choice.ticked) return option;
    if (choice.kind == ChoiceKind::answer) option.takes = Option::Takes::tick;
    if (choice.kind == ChoiceKind::typed) option.takes = Option::Takes::text;
    return option;
  }
  // With a single answer, lasting choices and chat stay on the Mac whatever else they say.
  if (choice.lasting || choice.kind == ChoiceKind::chat) return option;
  if (choice.kind == ChoiceKind::typed) {
    option.takes = Option::Takes::text;
    return option;
  }
  option.kind = choice.declines ? Option::Kind::decline : Option::Kind::answer;
  return option;
}

// Steps are worth showing only when there is more than one. An ask with a single topic that isn't
// being reviewed gives none, while the same ask under review does.
std::optional<QuestionOffer::Steps> stepsOf(const std::optional<Ask>& ask) {
  if (!ask) return std::nullopt;
  if (ask->topics.size() < 2 && !ask->reviewing()) return std::nullopt;
  QuestionOffer::Steps steps{ask->at, {}, std::nullopt};
  for (const auto& topic : ask->topics) steps.topics.push_back(topic.label);
  if (!ask->review.empty()) steps.review = ask->review;
  return steps;
}

// A nonzero count wins over the title: 1 gives "Done · 1 file changed", 3 gives "Done · 3 files
// changed", and 0 falls through to the title or the bare word.
std::string doneLine(const Entry& entry) {
  if (entry.changed != 0)
    return "Done · " + std::to_string(entry.changed) + " file" + (entry.changed == 1 ? "" : "s") + " changed";
  if (entry.title) return "Done · " + *entry.title;
  return "Done";
}

// Waiting on the person outranks the reported state, so an agent that reports working while it
// needs you has the word needs_you, and noteSince starts a new time when that flag flips.
std::string stateWord(const Entry& entry) {
  return entry.needsYou ? "needs_you" : std::string(rawValue(entry.reported));
}

}  // namespace

// Builds the offer from its arguments alone and stores nothing; offer(entries) puts it into
// offers_ and decides whether it is sent and pushed.
QuestionOffer MacRoom::offer(const Entry& entry, const Question& question, std::int64_t now) {
  QuestionOffer offer;
  offer.questionId = question.id;
  offer.agent = agentOf(entry);
  offer.prompt = question.prompt ? question.prompt : question.subject;
  offer.detail = question.detail;
  offer.command = question.command;
  offer.file = question.file;
  offer.lastSaid = question.said ? question.said : entry.lastSaid;
  offer.risk = question.risk;
  offer.explain = question.explain;
  bool several = question.ask && question.ask->severalAnswers;
  std::vector<Option> options;
  for (const auto& choice : question.choices) options.push_back(optionOf(choice, several));
  // all_of is true for an empty list, so a question without choices counts as one the phone can't
  // answer. A typed choice has `takes` set and is enough to make this false.
  bool noneOnPhone = std::all_of(options.begin(), options.end(),
                                 [](const Option& o) { return o.kind == Option::Kind::onMac && !o.takes; });
  offer.sideEffects = question.hasSideEffects();
  // An unsure reading or nothing to pick leaves the offer without choices: the phone can show the
  // question, but the answer has to be given on the Mac.
  if (question.confidence == Confidence::unsure || noneOnPhone) {
    offer.phone = QuestionOffer::Phone::macOnly;
  } else {
    offer.choices = std::move(options);
    offer.phone = offer.sideEffects ? QuestionOffer::Phone::faceId : QuestionOffer::Phone::ok;
  }
  offer.askedAt = now;
  // The offer counts as gone from this moment on, since offer(entries) erases whatever has
  // expiresAt <= now.
  offer.expiresAt = now + answerWindow;
  offer.kind = QuestionOffer::Kind::dialog;
  offer.steps = stepsOf(question.ask);
  return offer;
}

// The id comes from the request's own id, 7 giving "talk-7", so the same waiting request finds its
// held offer on the next pass and isn't sent twice.
QuestionOffer MacRoom::offer(const TalkMessage& request, std::int64_t now) {
  // A request that doesn't say whether it is answer-only is treated as having side effects, and so
  // asks for Face ID.
  bool answerOnly = request.answerOnly.value_or(false);
  QuestionOffer offer;
  offer.questionId = "talk-" + std::to_string(request.id);
  offer.agent = {"talk:" + request.from.name, request.from.name, "request", request.from.project, std::nullopt};
  offer.prompt = request.from.name + " asks " + request.to.name;
  offer.detail = request.text;
  if (request.claimedApproval.value_or(false)) offer.warning = TalkMessage::claimWarning();
  offer.choices = {{1, "Send", Option::Kind::send, std::nullopt, std::nullopt},
                   {2, "Decline", Option::Kind::decline, std::nullopt, std::nullopt}};
  offer.sideEffects = !answerOnly;
  offer.phone = answerOnly ? QuestionOffer::Phone::ok : QuestionOffer::Phone::faceId;
  offer.askedAt = now;
  offer.expiresAt = now + answerWindow;
  offer.kind = QuestionOffer::Kind::request;
  return offer;
}

// Brings a held offer up to date from the entry. What the agent last said and its title are filled
// in only while empty, whereas explain and risk are overwritten by newer values. askedAt and
// expiresAt stay, so a refresh doesn't lengthen the offer's life. None means nothing changed and
// nothing needs sending.
std::optional<QuestionOffer> MacRoom::offer(const QuestionOffer& offer, const Entry& saying) {
  QuestionOffer refreshed = offer;
  if (!refreshed.lastSaid && saying.lastSaid) refreshed.lastSaid = saying.lastSaid;
  if (saying.question && saying.question->explain) refreshed.explain = saying.question->explain;
  if (saying.question && saying.question->risk) refreshed.risk = saying.question->risk;
  if (!refreshed.agent.title && saying.title) refreshed.agent.title = saying.title;
  if (refreshed == offer) return std::nullopt;
  return refreshed;
}

std::vector<RelayStatus::AgentLine> MacRoom::agentLines(const std::vector<Entry>& entries) {
  std::vector<RelayStatus::AgentLine> lines;
  auto at = std::chrono::system_clock::now();
  for (const auto& entry : entries) {
    // Agents that wait on the person get no line here; statusOf counts them and lists their
    // questions as pending.
    if (entry.needsYou) continue;
    RelayStatus::AgentLine line;
    line.name = entry.target;
    line.kind = entry.kind;
    line.project = entry.project;
    line.title = entry.title;
    line.group = entry.conductor;
    if (entry.reported == AgentState::working) {
      line.state = RelayStatus::AgentLine::State::working;
      line.line = entry.title.value_or("Working");
      // The stuck words come first, then the live step, then the plain activity: the first one
      // present is shown.
      if (auto stuck = StuckWords::line(entry, at)) {
        line.activity = *stuck;
      } else if (entry.step) {
        line.activity = LiveStep::english(*entry.step);
      } else {
        line.activity = entry.activity;
      }
    } else if (entry.reported == AgentState::done) {
      line.state = RelayStatus::AgentLine::State::done;
      line.line = doneLine(entry);
    } else {
      continue;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// The first three kinds may be stopped both while working and while waiting on the person, the
// fourth only while working and not waiting. Any other kind gets no stop offer.
bool MacRoom::mayStop(const Entry& entry) {
  bool working = entry.reported == AgentState::working;
  if (entry.kind == "claude" || entry.kind == "codex" || entry.kind == "vibe") return working || entry.needsYou;
  if (entry.kind == "opencode") return working && !entry.needsYou;
  return false;
}

// Changes only the flag. Pushes held so far go out with the next offer(entries) call that passes
// false, which also sets the flag anew.
void MacRoom::holdPushes(bool hold) {
  queue_->sync([&] { holdingPushes_ = hold; });
}

// One pass over the inbox, run as a single turn on the queue: the helpers called from here touch
// shared members without locking of their own. New questions are sent with a push, changed ones
// without, and the stop offers travel inside the status.
void MacRoom::offer(const std::vector<Entry>& entries, const std::vector<TalkMessage>& requests, bool holdPushes) {
  queue_->sync([&] {
    holdingPushes_ = holdPushes;
    auto now = clock_();
    for (const auto& entry : entries) {
      // Kinds and titles are kept after an agent has left the entries, because offerTask still
      // needs them for its finished tasks. An entry without a title leaves the earlier one in
      // place.
      kinds_[entry.target] = entry.kind;
      if (entry.title) titles_[entry.target] = *entry.title;
    }
    // Has to run before statusOf below, which reads the times from since_.
    noteSince(entries, now);

    std::vector<QuestionOffer> sends;
    std::set<std::string> pushes;
    for (const auto& entry : entries) {
      // The id is the key in offers_, so a question without one can't be held or matched with an
      // answer.
      if (!entry.needsYou || !entry.question || entry.question->id.empty()) continue;
      const auto& id = entry.question->id;
      // A question already held is sent again only if the refresh changed something, and its id
      // isn't added to `pushes`, so the phone isn't alerted twice for one question.
      if (auto held = offers_.find(id); held != offers_.end()) {
        if (auto refreshed = offer(held->second.offer, entry)) {
          held->second.offer = *refreshed;
          sends.push_back(*refreshed);
        }
        continue;
      }
      auto made = offer(entry, *entry.question, now);
      made.agent.title = entry.title;
      offers_[id] = {entry.target, made};
      sends.push_back(made);
      pushes.insert(id);
    }
    for (const auto& request : requests) {
      if (request.status != TalkMessage::Status::waiting || request.reason != "approval") continue;
      auto made = offer(request, now);
      if (offers_.contains(made.questionId)) continue;
      offers_[made.questionId] = {request.to.name, made};
      sends.push_back(made);
      pushes.insert(made.questionId);
    }
    // Runs before the purge because it also writes offers_: replaced stop offers leave it and the
    // current ones enter.
    auto stops = offerStops(entries, now);
    // A question that is still open after its offer expired is missing from offers_ on the next
    // pass, so it is offered afresh with a new push.
    std::erase_if(offers_, [&](const auto& held) { return held.second.offer.expiresAt <= now; });
    // answered_ and acted_ live no longer than the offer they belong to, so these two lines must
    // follow the purge of offers_.
    std::erase_if(answered_, [&](const auto& done) { return !offers_.contains(done.first.question); });
    std::erase_if(acted_, [&](const std::string& id) { return !offers_.contains(id); });

    // While pushes are held the offers themselves still go out, just without a notice; their ids
    // wait in pushesHeld_.
    if (holdingPushes_) {
      pushesHeld_.insert(pushes.begin(), pushes.end());
      pushes.clear();
    } else {
      // On release each waiting id that still has an offer gets its push. The offer is added to
      // `sends` only if it isn't there already, otherwise the phone would get it twice in one
      // pass.
      for (const auto& id : pushesHeld_) {
        auto held = offers_.find(id);
        if (held == offers_.end()) continue;
        bool sending =
            std::any_of(sends.begin(), sends.end(), [&](const QuestionOffer& o) { return o.questionId == id; });
        if (!sending) sends.push_back(held->second.offer);
        pushes.insert(id);
      }
      pushesHeld_.clear();
    }
    std::erase_if(pushesHeld_, [&](const std::string& id) { return !offers_.contains(id); });

    std::vector<Outgoing> messages;
    for (const auto& device : state_.devices)
      for (const auto& sent : sends)
        messages.push_back(
            {sent, device, pushes.contains(sent.questionId) ? std::optional(PushNotice::of(sent)) : std::nullopt});
    sendNow(messages);
    sendStatus(statusOf(entries, std::move(stops)));
  });
}

// Rebuilds the stop offers, one for each target that may be stopped, and keeps offers_ and
// stopOffers_ in step with each other. The caller holds the queue.
std::vector<QuestionOffer> MacRoom::offerStops(const std::vector<Entry>& entries, std::int64_t now) {
  std::map<std::string, QuestionOffer> stops;
  for (const auto& entry : entries) {
    if (!mayStop(entry)) continue;
    auto old = stopOffers_.find(entry.target);
    // An offer is reused, id and all, while more than 60 remain of its life. With expiresAt 1000
    // it is kept at 939 (999 < 1000) and replaced at 940.
    if (old != stopOffers_.end() && now + 60 < old->second.expiresAt) {
      stops[entry.target] = old->second;
      continue;
    }
    QuestionOffer stop;
    stop.questionId = "stop-" + RelayRandom::hex(8);
    stop.agent = agentOf(entry);
    stop.agent.title = entry.title;
    stop.choices = {{1, "Stop", Option::Kind::answer, std::nullopt, std::nullopt}};
    stop.sideEffects = true;
    stop.phone = QuestionOffer::Phone::faceId;
    stop.askedAt = now;
    stop.expiresAt = now + answerWindow;
    stop.kind = QuestionOffer::Kind::stop;
    stops[entry.target] = std::move(stop);
  }
  // Compares with the previous round, so it must run before stopOffers_ is overwritten. An old id
  // goes when its target can't be stopped any more or has a new offer.
  for (const auto& [target, old] : stopOffers_) {
    auto kept = stops.find(target);
    if (kept == stops.end() || kept->second.questionId != old.questionId) offers_.erase(old.questionId);
  }
  for (const auto& [target, stop] : stops) offers_[stop.questionId] = {target, stop};
  // Copied, not moved: the loop below empties the offers in `stops`.
  stopOffers_ = stops;
  std::vector<QuestionOffer> sorted;
  for (auto& [target, stop] : stops) sorted.push_back(std::move(stop));
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const QuestionOffer& a, const QuestionOffer& b) { return a.agent.name < b.agent.name; });
  return sorted;
}

// Remembers since when each agent has been in its state. Working noted at 100 and still working at
// 160 keeps 100; needs_you at 200 starts again at 200. The map is rebuilt each time, so an agent
// missing from one pass starts over when it returns.
void MacRoom::noteSince(const std::vector<Entry>& entries, std::int64_t now) {
  std::map<std::string, std::pair<std::string, std::int64_t>> since;
  for (const auto& entry : entries) {
    auto word = stateWord(entry);
    auto old = since_.find(entry.target);
    since[entry.target] = old != since_.end() && old->second.first == word ? old->second : std::pair(word, now);
  }
  since_ = std::move(since);
}

std::vector<std::string> MacRoom::taskIds() const {
  std::vector<std::string> ids;
  for (const auto& [id, recap] : recaps_) ids.push_back(id);  // a map's keys come sorted
  return ids;
}

// The counts overlap: an agent that reports working and needs you adds to both. The times come
// from since_, whose key is the same target that agentLines puts into the line's name.
RelayStatus MacRoom::statusOf(const std::vector<Entry>& entries, std::vector<QuestionOffer> stops) const {
  RelayStatus status;
  for (const auto& entry : entries) {
    if (entry.needsYou) ++status.counts.needsYou;
    if (entry.reported == AgentState::working) ++status.counts.working;
    if (entry.reported == AgentState::done) ++status.counts.finished;
    if (entry.question) status.pending.push_back({entry.question->id, entry.target});
  }
  auto lines = agentLines(entries);
  for (auto& line : lines)
    if (auto since = since_.find(line.name); since != since_.end()) line.since = since->second.second;
  status.agents = std::move(lines);
  status.tasks = taskIds();
  status.stops = std::move(stops);
  return status;
}

// Lets a status through only if it is worth sending. An identical one is dropped, and one whose
// comparable() part is unchanged is dropped until activityEvery has passed since the last send. A
// dropped status isn't remembered, so a later call still sees the difference.
void MacRoom::sendStatus(RelayStatus status) {
  // Set before the comparison, because the remembered status has it set too.
  status.pushes = true;
  if (lastStatus_ && status == *lastStatus_) return;
  if (lastStatus_ && status.comparable() == lastStatus_->comparable() && clock_() - lastStatusAt_ < activityEvery)
    return;
  lastStatus_ = status;
  lastStatusAt_ = clock_();
  sendToAll(status);
}

void MacRoom::sendToAll(const RelayMessage::Body& body) {
  std::vector<Outgoing> messages;
  for (const auto& device : state_.devices) messages.push_back({body, device, std::nullopt});
  sendNow(messages);
}

// Sends one phone everything that stands: open questions oldest first, the recaps, then the last
// status. There are no pushes. False means the sending failed, and finishPairing then takes the
// phone out again; an unknown device has nothing to get and counts as success.
bool MacRoom::catchUp(std::string_view deviceId) {
  const Device* found = device(deviceId);
  if (!found) return true;
  // A copy, so the messages don't hang on a pointer into the device list.
  Device to = *found;
  std::vector<QuestionOffer> offers;
  for (const auto& [id, held] : offers_) offers.push_back(held.offer);
  std::stable_sort(offers.begin(), offers.end(),
                   [](const QuestionOffer& a, const QuestionOffer& b) { return a.askedAt < b.askedAt; });
  std::vector<Outgoing> messages;
  for (const auto& offer : offers)
    if (offer.isQuestion() && offer.expiresAt > clock_()) messages.push_back({offer, to, std::nullopt});
  for (const auto& [id, recap] : recaps_) messages.push_back({recap.offer, to, std::nullopt});
  if (lastStatus_) messages.push_back({*lastStatus_, to, std::nullopt});
  return sendNow(messages).has_value();
}

// The copy is made on the queue, so the caller can read it while the room goes on logging.
std::vector<PhoneAnswerLog> MacRoom::log() {
  return queue_->sync([&] { return log_; });
}

}  // namespace VornShared

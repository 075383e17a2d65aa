// What each accepted message of the Mac changes in what the phone shows.
// Nothing here is saved, sent or awaited.
#include "vornshared/phone/phone_session.h"

namespace VornShared {

// Runs on the queue, called by takeEnvelope once the message has opened, passed the replay check
// and had its number saved. No branch signals a change, since the caller announces afterwards. A
// kind not matched here changes nothing.
void PhoneSession::takeMessage(const RelayMessage::Body& body) {
  if (const auto* question = std::get_if<QuestionOffer>(&body)) {
    questions_.insert_or_assign(question->questionId, *question);
  } else if (const auto* recap = std::get_if<TaskOffer>(&body)) {
    takeRecap(*recap);
  } else if (const auto* status = std::get_if<RelayStatus>(&body)) {
    status_ = *status;
    // Outcomes pile up over successive statuses, while status_ holds the latest one only;
    // dropWhatWasSent empties the list.
    outcomes_.insert(outcomes_.end(), status->outcomes.begin(), status->outcomes.end());
    // A status without a task list leaves the recaps alone, whereas an empty list drops them all.
    if (status->tasks) keepTasks(std::set<std::string>(status->tasks->begin(), status->tasks->end()));
    // Stops work differently from tasks: an absent list counts as an empty one and clears every
    // stop held.
    takeStops(status->stops.value_or(std::vector<QuestionOffer>()));
  } else if (const auto* diff = std::get_if<TaskDiff>(&body)) {
    diffs_.insert_or_assign(TaskDiff::key(diff->taskId, diff->path), *diff);
  } else if (const auto* offer = std::get_if<HostOffer>(&body)) {
    if (!state_) return;
    auto pairing = offer->open(state_->key);
    if (!pairing) return;
    // Erasing by room first keeps one pairing per room, so a repeated offer replaces the earlier
    // one.
    std::erase_if(hostPairings_, [&](const HostPairing& held) { return held.room == pairing->room; });
    hostPairings_.push_back(std::move(*pairing));
  } else if (const auto* gone = std::get_if<HostRemoved>(&body)) {
    removedHosts_.insert(gone->room);
    std::erase_if(hostPairings_, [&](const HostPairing& held) { return held.room == gone->room; });
  }
}

namespace {

// Drops `old`'s question unless `now` holds one with the same id.
void dropReplaced(std::map<std::string, QuestionOffer>& questions, const std::optional<QuestionOffer>& old,
                  const std::optional<QuestionOffer>& now) {
  if (old && (!now || now->questionId != old->questionId)) questions.erase(old->questionId);
}

}  // namespace

void PhoneSession::takeRecap(const TaskOffer& recap) {
  // The old questions go before the new ones are stored. If q1 was the old undo and comes back as
  // the new retry, it is erased here and inserted again below; the other order would lose it.
  if (auto old = recaps_.find(recap.taskId); old != recaps_.end()) {
    dropReplaced(questions_, old->second.undo, recap.undo);
    dropReplaced(questions_, old->second.retry, recap.retry);
  }
  recaps_.insert_or_assign(recap.taskId, recap);
  for (const auto& question : {recap.undo, recap.retry})
    if (question) questions_.insert_or_assign(question->questionId, *question);
}

void PhoneSession::keepTasks(const std::set<std::string>& tasks) {
  for (auto it = recaps_.begin(); it != recaps_.end();) {
    if (tasks.contains(it->first)) {
      ++it;
      continue;
    }
    for (const auto& question : {it->second.undo, it->second.retry})
      if (question) questions_.erase(question->questionId);
    // Must run before the recap is erased, because it->first is the task id being compared.
    std::erase_if(diffs_, [&](const auto& held) { return held.second.taskId == it->first; });
    it = recaps_.erase(it);
  }
}

void PhoneSession::takeStops(const std::vector<QuestionOffer>& offers) {
  std::map<std::string, QuestionOffer> fresh;
  for (const auto& offer : offers) fresh.try_emplace(offer.agent.name, offer);
  for (const auto& [name, old] : stops_) {
    auto kept = fresh.find(name);
    // With q1 held for an agent, a new offer q2 or no offer for that agent erases q1, while q1
    // offered again stays.
    if (kept == fresh.end() || kept->second.questionId != old.questionId) questions_.erase(old.questionId);
  }
  stops_ = std::move(fresh);
  for (const auto& offer : offers) questions_.insert_or_assign(offer.questionId, offer);
}

}  // namespace VornShared

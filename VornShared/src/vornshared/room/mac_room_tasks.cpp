// Finished tasks for the phones: which recaps are on offer, the task offer
// of one recap with its undo and retry offers, and what a phone may ask of
// a task (undo, start again, one file's diff).
#include "vornshared/room/mac_room.h"

#include "vornshared/words/unicode_text.h"

#include <algorithm>
#include <set>

namespace VornShared {
namespace {

// Counted in graphemes, with the leading ellipsis included.
constexpr std::size_t shownMost = 120;

// Gives "app" for both "/work/app" and "/work/app/". A lone "/" stays as it is, because the loop
// leaves one character and the last line doesn't cut it.
std::string lastComponent(std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  auto slash = folder.rfind('/');
  return std::string(slash == std::string_view::npos || folder.size() == 1 ? folder : folder.substr(slash + 1));
}

// A long path keeps its end, where the file's name is.
std::string shown(const std::string& path) {
  // Cut by graphemes, not bytes, so a letter with its accents isn't split.
  auto cut = graphemes(path);
  if (cut.size() <= shownMost) return path;
  std::string text = "…";
  // A path of 130 graphemes becomes the ellipsis and its last 119, which is 120 in all.
  for (auto it = cut.end() - (shownMost - 1); it != cut.end(); ++it) text += *it;
  return text;
}

// The shared form of undo and retry: a single choice with key 1, Face ID required, and a life of
// undoWindow.
QuestionOffer taskQuestion(const TaskRecap& recap, std::string id, std::string label, QuestionOffer::Kind kind,
                           std::int64_t now) {
  QuestionOffer offer;
  offer.questionId = std::move(id);
  offer.agent = {"task:" + recap.taskId, recap.agent, "task", lastComponent(recap.folder), std::nullopt};
  offer.choices = {{1, std::move(label), QuestionOffer::Option::Kind::answer, std::nullopt, std::nullopt}};
  offer.sideEffects = true;
  offer.phone = QuestionOffer::Phone::faceId;
  offer.askedAt = now;
  offer.expiresAt = now + MacRoom::undoWindow;
  offer.kind = kind;
  return offer;
}

std::unexpected<CoreRefusal> refusal(std::string_view code, std::string message) {
  return std::unexpected(CoreRefusal{std::string(code), std::move(message)});
}

}  // namespace

// The id carries a digest of the task's facts, so undoTask can tell whether the phone answers for
// the changes as they are now.
QuestionOffer MacRoom::undoOffer(const TaskRecap& recap, const TaskFacts& facts, std::int64_t now) {
  return taskQuestion(recap, "undo-" + recap.taskId + "-" + facts.digest(), "Undo", QuestionOffer::Kind::undo, now);
}

// There is no digest here, so offering the retry again replaces the held one under the same id.
QuestionOffer MacRoom::retryOffer(const TaskRecap& recap, std::int64_t now) {
  return taskQuestion(recap, "retry-" + recap.taskId, "Retry", QuestionOffer::Kind::retry, now);
}

// Keeps the last recapsKept finished tasks of the list, forgets the others and sends an offer for
// those that are new or changed. The queue is taken in short turns, because offerTask asks the
// core in between.
void MacRoom::offer(const std::vector<TaskRecap>& tasks) {
  std::vector<TaskRecap> finished;
  for (const auto& recap : tasks)
    if (recap.state == TaskRecap::State::done) finished.push_back(recap);
  std::set<std::string> kept;
  // The size is compared first: stepping back recapsKept from the end of a shorter list would land
  // before its beginning.
  for (auto it = finished.size() > recapsKept ? finished.end() - recapsKept : finished.begin(); it != finished.end();
       ++it)
    kept.insert(it->taskId);
  queue_->sync([&] {
    std::erase_if(recaps_, [&](const auto& held) { return !kept.contains(held.first); });
    std::erase_if(undoneTasks_, [&](const auto& held) { return !kept.contains(held.first); });
  });
  for (const auto& recap : finished) {
    if (!kept.contains(recap.taskId)) continue;
    // Compares with the recap the held offer was made from, so an unchanged task isn't sent again.
    bool same = queue_->sync([&] {
      auto held = recaps_.find(recap.taskId);
      return held != recaps_.end() && held->second.from == recap;
    });
    if (!same) offerTask(recap, std::nullopt);
  }
  // The task ids are part of the status, so the last one is sent again with the new list. Before
  // any status has gone out there is nothing to amend; statusOf fills in the ids itself.
  queue_->sync([&] {
    if (!lastStatus_) return;
    auto status = *lastStatus_;
    status.tasks = taskIds();
    sendStatus(std::move(status));
  });
}

// Works in three parts: it reads what is known on the queue, asks the core for the facts off it,
// then builds, stores and sends the offer on it. If the facts can't be had, the offer still goes
// out, without changes or undo.
void MacRoom::offerTask(const TaskRecap& recap, std::optional<TaskOffer::Undone> undone) {
  const auto& id = recap.taskId;
  auto previous = queue_->sync([&]() -> std::optional<TaskOffer> {
    std::optional<TaskOffer> previous;
    if (auto held = recaps_.find(id); held != recaps_.end()) previous = held->second.offer;
    // What the caller passes wins, then the previous offer, then undoneTasks_. The last one
    // survives retryTask erasing the recap, so a task once undone isn't offered for undo again.
    if (!undone && previous) undone = previous->undone;
    if (auto kept = undoneTasks_.find(id); !undone && kept != undoneTasks_.end()) undone = kept->second;
    if (undone) undoneTasks_[id] = *undone;
    return previous;
  });
  auto facts = core_.taskFacts(id);
  queue_->sync([&] {
    auto now = clock_();
    TaskOffer offer;
    offer.taskId = id;
    offer.agent = recap.agent;
    if (auto kind = kinds_.find(recap.agent); kind != kinds_.end()) {
      offer.kind = kind->second;
    } else if (previous) {
      offer.kind = previous->kind;
    }
    offer.project = lastComponent(recap.folder);
    offer.line = recap.line;
    offer.changed = recap.changed;
    // The order matters: an undone task gets no undo whatever the facts say, and `facts` is used
    // in the third case only after the second has ruled out a failure.
    if (undone) {
      offer.undone = undone;
    } else if (!facts || !recap.undo || (facts->byTask.empty() && facts->byOthers.empty())) {
      offer.noUndo = TaskOffer::NoUndo::unavailable;
    } else if (facts->phoneMayUndo()) {
      offer.undo = undoOffer(recap, *facts, now);
    } else {
      offer.noUndo = TaskOffer::NoUndo::onMac;
    }
    if (recap.failed && !undone) offer.retry = retryOffer(recap, now);

    // Maps each path as the phone sees it to the real one. takeDiffRequest looks paths up here, so
    // a file beyond the first recapChanges can't be asked for.
    std::map<std::string, std::string> shownPaths;
    if (facts) {
      const auto& changes = facts->changes;
      for (std::size_t i = 0; i < std::min(changes.size(), recapChanges); ++i) {
        auto path = shown(changes[i].path);
        shownPaths.emplace(path, changes[i].path);  // the first of two alike keeps the shown path
        offer.changes.push_back({path, changes[i].how});
      }
      // The sizes are unsigned, so the subtraction is done only when it can't wrap below zero.
      offer.more = changes.size() > recapChanges ? static_cast<std::int64_t>(changes.size() - recapChanges) : 0;
    }
    paths_[id] = std::move(shownPaths);
    // A task offered again keeps the time of its first offer.
    offer.at = previous ? previous->at : now;
    if (auto title = titles_.find(recap.agent); title != titles_.end()) {
      offer.title = title->second;
    } else if (previous) {
      offer.title = previous->title;
    }
    if (recap.failed) offer.failed = true;
    if (!offer.changes.empty() && !undone) offer.diffs = true;

    // Held among the other offers, these expire in the same purge in offer(entries).
    if (offer.undo) offers_[offer.undo->questionId] = {id, *offer.undo};
    if (offer.retry) offers_[offer.retry->questionId] = {id, *offer.retry};
    recaps_[id] = {recap, offer};
    sendToAll(offer);
  });
}

// Undoes a task only if the phone's question still fits the task's present changes. An empty
// result means it was done; otherwise the refusal says why not.
MacRoom::Refusal MacRoom::undoTask(std::string_view questionId, std::string_view taskId) {
  auto entry = queue_->sync([&]() -> std::optional<Recap> {
    auto held = recaps_.find(std::string(taskId));
    return held == recaps_.end() ? std::nullopt : std::optional(held->second);
  });
  if (!entry) return refusal("stale", "That task isn't listed any more. Nothing was undone.");
  if (entry->offer.undone) return refusal("answered", "That task was already undone. Nothing more was done.");
  auto facts = core_.taskFacts(taskId);
  if (!facts) return std::unexpected(std::move(facts.error()));
  // The expected id is built again from fresh facts. If a file changed since the offer, the digest
  // differs, the phone gets a new offer and nothing is undone.
  if (questionId != "undo-" + std::string(taskId) + "-" + facts->digest() || !facts->phoneMayUndo()) {
    offerTask(entry->from, std::nullopt);
    return refusal("stale", "That task's changes aren't what this iPhone showed. Nothing was undone.");
  }
  auto undone = core_.undoFromPhone(taskId);
  if (!undone) return std::unexpected(std::move(undone.error()));
  // Sends the task once more, now marked as undone and without its undo and retry.
  offerTask(entry->from, *undone);
  return {};
}

// A task may be started again only while its held offer has a retry. If the core refuses, the
// recap stays listed and the phone can try again.
MacRoom::Refusal MacRoom::retryTask(std::string_view taskId) {
  bool listed = queue_->sync([&] {
    auto held = recaps_.find(std::string(taskId));
    return held != recaps_.end() && held->second.offer.retry.has_value();
  });
  if (!listed) return refusal("stale", "That task isn't listed any more. Nothing was started.");
  if (auto retried = core_.retryFromPhone(taskId); !retried) return retried;
  queue_->sync([&] {
    recaps_.erase(std::string(taskId));
    paths_.erase(std::string(taskId));
    if (!lastStatus_) return;
    auto status = *lastStatus_;
    status.tasks = taskIds();
    // The copy would otherwise repeat the outcomes that the last status carried.
    status.outcomes.clear();
    sendStatus(std::move(status));
  });
  return {};
}

// Answers with the diff or with a refusal text. The core is handed only a real path found in
// paths_, not the text the phone sent.
void MacRoom::takeDiffRequest(const DiffRequest& request, const Device& device) {
  auto reply = [&](const TaskDiff& diff) {
    queue_->sync([&] {
      // The phone is looked up again by id, as it may have been removed while the core made the
      // diff; then nothing is sent.
      if (const Device* to = this->device(device.id)) sendNow(diff, Device(*to), std::nullopt);
    });
  };
  auto real = queue_->sync([&]() -> std::expected<std::string, std::string> {
    auto held = recaps_.find(request.taskId);
    if (held == recaps_.end() || held->second.offer.undone)
      return std::unexpected("That task isn't listed any more. Nothing was sent.");
    auto paths = paths_.find(request.taskId);
    if (paths == paths_.end()) return std::unexpected("That file isn't one of the task's changes. Nothing was sent.");
    auto path = paths->second.find(request.path);
    if (path == paths->second.end())
      return std::unexpected("That file isn't one of the task's changes. Nothing was sent.");
    return path->second;
  });
  if (!real) return reply(TaskDiff::refused(request, real.error()));
  auto diff = core_.diffFromPhone(request.taskId, *real);
  if (!diff) return reply(TaskDiff::refused(request, diff.error().message));
  // The reply carries the task id and path as the phone asked for them, so it can match them with
  // its request even where the shown path was cut.
  diff->taskId = request.taskId;
  diff->path = request.path;
  reply(diff->fitted(TaskDiff::most));
}

}  // namespace VornShared

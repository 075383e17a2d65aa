// Agents that keep going on the cloud machine while this Mac is away: their
// marks matched to the inbox, marking and unmarking, "I'm leaving", the
// goodbye when the Mac goes, bringing a moved agent back, and the keeper's
// notices.
#include "vornkit/cloud/cloud_auto_words.h"
#include "vornkit/cloud/cloud_model.h"
#include "vornkit/cloud_kit/core_cloud.h"
#include "vornkit/surroundings/surroundings.h"
#include "vornshared/words/localized.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace VornKit {

using VornShared::Entry;
using VornShared::EntryMark;
using VornShared::L;

namespace {

std::string shownName(const Entry& entry) { return entry.title.value_or(entry.target); }

std::string word(GoodbyeReason reason) {
  switch (reason) {
    case GoodbyeReason::sleep:
      return "sleep";
    case GoodbyeReason::lid:
      return "lid";
    case GoodbyeReason::shutdown:
      return "shutdown";
    case GoodbyeReason::logout:
      return "logout";
  }
  // Reached only by a value outside the enum; it is then treated as sleep.
  return "sleep";
}

// Shared by the waiting caller and the call of one goodbye: the answer, once.
struct GoodbyeBox {
  std::mutex lock;
  std::condition_variable signalled;
  bool answered = false;
  std::optional<CloudGoodbye> value;

  // The first answer wins and later ones are ignored. The lock is released before the waiter is
  // woken, so it doesn't wake only to wait for the lock.
  void put(std::optional<CloudGoodbye> answer) {
    {
      std::lock_guard held(lock);
      if (answered) return;
      answered = true;
      value = std::move(answer);
    }
    signalled.notify_all();
  }
  // The predicate covers an answer that came before the wait began, and spurious wake-ups. A
  // negative time counts as zero. None means either that time ran out or that the answer itself
  // was a failure; the caller can't tell them apart.
  std::optional<CloudGoodbye> waited(double seconds) {
    std::unique_lock held(lock);
    signalled.wait_for(held, std::chrono::duration<double>(std::max(0.0, seconds)), [this] { return answered; });
    return value;
  }
};

}  // namespace

std::vector<CloudAgentMark> CloudModel::cloudMarks() const {
  const auto& status = cloud.get();
  return status ? status->marks : std::vector<CloudAgentMark>{};
}

std::optional<CloudAway> CloudModel::cloudAway() const {
  const auto& status = cloud.get();
  return status ? status->away : std::nullopt;
}

// The entry's own mark wins; the marks of the last status are searched by target only when it has
// none. So an agent can count as marked before any status was read.
std::optional<EntryMark> CloudModel::mark(const Entry& of) const {
  if (of.mark) return of.mark;
  for (const auto& mark : cloudMarks())
    if (mark.target == of.target) return EntryMark{mark.markId, mark.state, mark.held, mark.away};
  return std::nullopt;
}

// Looks only in the last status, unlike mark(), so it can give none for an entry that carries its
// own mark. The first mark with the same id or the same target is taken.
std::optional<CloudAgentMark> CloudModel::cloudMark(const Entry& of) const {
  for (const auto& mark : cloudMarks())
    if ((of.mark && mark.markId == of.mark->markId) || mark.target == of.target) return mark;
  return std::nullopt;
}

bool CloudModel::keepsGoing(const Entry& entry) const { return mark(entry).has_value(); }

bool CloudModel::movedAway(const Entry& entry) const {
  auto found = mark(entry);
  return found && found->isHeld();
}

std::vector<Entry> CloudModel::leavers() const {
  const auto& inbox = surroundings().inbox.get();
  return CloudAutoRules::movers(inbox ? inbox->entries : std::vector<Entry>{}, cloudMarks());
}

// Either source is enough: the inbox may carry marks while no status has been read, and goodbye()
// would otherwise give up without asking.
bool CloudModel::canLeave() const {
  if (!cloudMarks().empty()) return true;
  const auto& inbox = surroundings().inbox.get();
  return inbox && std::ranges::any_of(inbox->entries, [](const Entry& e) { return e.mark.has_value(); });
}

// The copy has a cloud target of its own, so it is found through the mark id that its move
// carries, not by comparing targets.
std::optional<Entry> CloudModel::cloudCopy(const Entry& of) const {
  auto found = mark(of);
  const auto& inbox = surroundings().inbox.get();
  if (!found || !inbox) return std::nullopt;
  for (const auto& entry : inbox->entries)
    if (CloudIDs::isCloud(entry.target) && entry.moved && entry.moved->markId == found->markId) return entry;
  return std::nullopt;
}

// Uses the same busy key as unmark() for the same target, so the two can't overlap. If the key is
// busy, nothing is told, because the text was cleared at the start and the runner sets none.
void CloudModel::keepGoing(const Entry& entry, bool on, Done done) {
  clearSaid();
  runCloudAction<void>(
      "mark-" + entry.target,
      [target = entry.target, on](CloudLink& link, CloudDone<void> d) { link.mark(target, on, std::move(d)); },
      [weak = weak_from_this(), name = shownName(entry), on, done](Ran<void> completed) {
        auto self = weak.lock();
        if (!self) return;
        if (!completed) {
          self->tellSaid();
          if (done) done();
          return;
        }
        // The sentence waits for a poll, so the inbox has been asked again by the time the user
        // reads that the mark changed.
        self->surroundings().poll([weak, name, on, done] {
          if (auto self = weak.lock()) self->tell(on ? CloudAutoWords::marked(name) : CloudAutoWords::unmarked(name));
          if (done) done();
        });
      });
}

void CloudModel::unmark(const CloudAgentMark& mark, Done done) {
  clearSaid();
  runCloudAction<void>(
      "mark-" + mark.target,
      [target = mark.target](CloudLink& link, CloudDone<void> d) { link.mark(target, false, std::move(d)); },
      [done](Ran<void>) {
        if (done) done();
      });
}

// With an entry, only its mark is passed on; without one, no mark id is. An entry that has no mark
// in itself or in the status ends with none before anything is told or sent.
void CloudModel::leave(const std::optional<Entry>& entry, Then<std::optional<std::int64_t>> done) {
  auto give = [done](std::optional<std::int64_t> count) {
    if (done) done(count);
  };
  clearSaid();
  std::optional<std::string> markId;
  if (entry) {
    if (entry->mark) {
      markId = entry->mark->markId;
    } else {
      auto marks = cloudMarks();
      auto found = std::ranges::find_if(marks, [&](const CloudAgentMark& m) { return m.target == entry->target; });
      if (found == marks.end()) return give(std::nullopt);
      markId = found->markId;
    }
  }
  // Told before the call, since the outcome comes only after the call, a status read and a poll.
  // On failure the runner's text follows it.
  tell(CloudAutoWords::leavingNow());
  std::optional<std::string> name = entry ? std::optional(shownName(*entry)) : std::nullopt;
  runCloudAction<CloudLeaving>(
      "leave", [markId](CloudLink& link, CloudDone<CloudLeaving> d) { link.leaving(markId, std::move(d)); },
      [weak = weak_from_this(), name, give](Ran<CloudLeaving> left) {
        auto self = weak.lock();
        if (!self) return;
        if (!left) {
          self->tellSaid();
          return give(std::nullopt);
        }
        auto count = static_cast<std::int64_t>(left->moving.size());
        self->surroundings().poll([weak, name, count, give] {
          if (auto self = weak.lock()) self->tell(CloudAutoWords::left(count, name));
          // Outside the check of the model, so the caller gets its count even if the model went
          // away during the poll.
          give(count);
        });
      });
}

// Blocks the main queue while the call runs on Background. The box is shared with that call, so an
// answer that comes after the wait has ended still has somewhere to go and is simply not read.
std::optional<CloudGoodbye> CloudModel::goodbye(GoodbyeReason reason, double within) {
  if (!canLeave()) return std::nullopt;
  auto through = link();
  auto box = std::make_shared<GoodbyeBox>();
  // A failed answer is put as none, which ends the wait at once instead of letting it run to its
  // limit.
  auto put = [box](CloudResult<CloudGoodbye> answer) {
    box->put(answer ? std::optional(std::move(*answer)) : std::nullopt);
  };
  // Off the main queue, which waits below: the answer must not need it.
  if (auto* core = dynamic_cast<CoreCloud*>(through.get()))
    surroundings().background().run([cloud = *core, put, said = word(reason)] { put(cloud.goodbyeHere(said)); });
  else
    surroundings().background().run([through, put, said = word(reason)] { through->goodbye(said, put); });
  return box->waited(within);
}

void CloudModel::bringBackMoved(const Entry& entry, Then<std::optional<std::string>> done) {
  auto give = [done](std::optional<std::string> id) {
    if (done) done(std::move(id));
  };
  // Two things are needed: the mark id and the project. The id comes from the entry's move if it
  // has one, which is the case for a copy found by cloudCopy(), else from its mark.
  std::optional<std::string> markId;
  if (entry.moved)
    markId = entry.moved->markId;
  else if (auto found = mark(entry))
    markId = found->markId;
  auto project = CloudIDs::cloudProject(entry);
  if (!project)
    if (auto found = cloudMark(entry); found && found->project) project = found->project;
  // Last resort for an entry whose target and own mark match nothing in the status: the mark is
  // looked up by the id found above.
  if (!project && markId) {
    auto marks = cloudMarks();
    auto found = std::ranges::find_if(marks, [&](const CloudAgentMark& m) { return m.markId == *markId; });
    if (found != marks.end()) project = found->project;
  }
  if (!markId || !project) return give(std::nullopt);
  clearSaid();
  // The key is the one bringBack() uses for this project, so a task and a moved agent of one
  // project can't be brought back at the same time.
  runCloudAction<std::string>(
      "back-" + *project,
      [project = *project, markId](CloudLink& link, CloudDone<std::string> d) {
        link.bringBack(project, std::nullopt, markId, std::move(d));
      },
      [weak = weak_from_this(), project = *project, give](Ran<std::string> id) {
        auto self = weak.lock();
        if (!self) return;
        if (id)
          self->tell(L("Bringing %@ back to this Mac.", {project}));
        else
          self->tellSaid();
        give(std::move(id));
      });
}

// Leaves out the notices dismissed here, even while the status still lists them. Without an away
// part in the status there are none.
std::vector<CloudAutoNotice> CloudModel::cloudNotices() const {
  auto away = cloudAway();
  std::vector<CloudAutoNotice> out;
  if (!away) return out;
  for (const auto& notice : away->notices)
    if (!cloudNoticesGone.get().contains(notice.id)) out.push_back(notice);
  return out;
}

std::optional<CloudAutoNotice> CloudModel::cloudNotice() const {
  auto notices = cloudNotices();
  if (notices.empty()) return std::nullopt;
  return notices.back();
}

namespace {

// Dismisses one id per call and starts the next from the answer. With two ids it runs at 0, 1 and
// then 2, which equals the size and calls `done`. It also ends there if the model is gone.
void dismissFrom(std::weak_ptr<CloudModel> weak, std::shared_ptr<std::vector<std::string>> ids, std::size_t at,
                 Surroundings::Done done) {
  auto self = weak.lock();
  if (!self || at == ids->size()) {
    if (done) done();
    return;
  }
  // A failure is dropped: the notice stays hidden in this run.
  self->link()->dismissNotice((*ids)[at],
                              [weak, ids, at, done](CloudResult<void>) { dismissFrom(weak, ids, at + 1, done); });
}

}  // namespace

// The notices are hidden before the first call goes out, so they disappear at once. With nothing
// to dismiss, `done` runs immediately.
void CloudModel::dismissCloudNotices(Done done) {
  auto ids = std::make_shared<std::vector<std::string>>();
  auto gone = cloudNoticesGone.get();
  for (const auto& notice : cloudNotices()) {
    ids->push_back(notice.id);
    gone.insert(notice.id);
  }
  cloudNoticesGone.set(std::move(gone));
  dismissFrom(weak_from_this(), ids, 0, std::move(done));
}

}  // namespace VornKit

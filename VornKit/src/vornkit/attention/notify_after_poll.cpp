// The last step of each successful poll: talk changes passed on once, the
// notification threshold read again now and then, and the notification
// plan's steps for the current entries handed to the app's sink, with
// quiet hours holding new notices back.
#include "vornkit/surroundings/surroundings.h"

#include "vornshared/words/localized.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace VornKit {

using VornShared::L;

QuietHours AttentionModel::quietHours() const { return QuietHours::chosen(surroundings().defaults()); }

void AttentionModel::notifyAfterPoll(Done done) {
  auto sink = notifier.get().lock();
  if (!sink) {
    if (done) done();
    return;
  }
  tellTalkChanges(surroundings().clock()->wall());
  auto plan = [weak = weak_from_this(), done] {
    if (auto model = weak.lock()) model->planNotices();
    if (done) done();
  };
  bool reading = polls.get() % 10 == 0;
  polls.set(polls.get() + 1);
  if (!reading) return plan();
  settingsModel().settings([weak = weak_from_this(), plan](Outcome<VornSettings> read) {
    auto model = weak.lock();
    if (model && read) model->threshold.set(read->thresholdSecs);
    // A reply that doesn't decode keeps the threshold; say so once.
    if (model && !read && std::holds_alternative<VornShared::CoreError::badReply>(read.error().value))
      model->surroundings().logOnce("VornKit: the notification threshold stays as it was: " +
                                    read.error().errorDescription());
    plan();
  });
}

void AttentionModel::tellTalkChanges(VornShared::Date now) {
  // Nearly every poll brings none: then the quiet hours aren't read.
  const auto& inbox = surroundings().inbox.get();
  if (!inbox || !inbox->talkChanges || inbox->talkChanges->empty()) return;
  auto sink = notifier.get().lock();
  auto told = toldChanges.get();
  bool quiet = quietHours().isQuiet(now, surroundings().calendar());
  for (const auto& change : *inbox->talkChanges) {
    if (!told.insert(change.thread).second) continue;
    // During quiet hours the change is only marked told: it isn't shown later.
    if (!quiet && sink)
      sink->tell(L("A question led to changes"), change.line + (change.changes ? ". " + *change.changes : ""),
                 "talk." + change.thread, std::nullopt);
    surroundings().background().run([client = surroundings().client, thread = change.thread] {
      (void)client->callRaw("talk.told_changes", {{"thread", thread}});
    });
  }
  toldChanges.set(std::move(told));
}

void AttentionModel::planNotices() {
  auto sink = notifier.get().lock();
  if (!sink || !threshold.get()) return;
  // The practice entry is never notified: only with one is the list copied, without it.
  static const std::vector<VornShared::Entry> none;
  const auto& listed = surroundings().inbox.get() ? surroundings().inbox.get()->entries : none;
  const auto& practice = inboxModel().practice.get();
  std::vector<VornShared::Entry> unpractised;
  if (practice)
    std::copy_if(listed.begin(), listed.end(), std::back_inserter(unpractised),
                 [&](const VornShared::Entry& entry) { return entry.id() != practice->id(); });
  const auto& entries = practice ? unpractised : listed;
  auto now = surroundings().clock()->wall();
  auto hours = quietHours();
  bool holding = hours.isQuiet(now, surroundings().calendar()) && !hours.approvalsThrough;
  auto plan = notifications.get();
  auto steps = plan.steps(entries, *threshold.get(), now, holding);
  notifications.set(std::move(plan));
  sink->apply(steps);
}

bool AttentionModel::notifies() const {
  auto sink = notifier.get().lock();
  return sink && sink->notifies();
}

void AttentionModel::thresholdChanged() {
  if (polls.get() != 0) polls.set(0);
}

}  // namespace VornKit

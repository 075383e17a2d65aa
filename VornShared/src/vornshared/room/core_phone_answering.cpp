/*
 * Carries each phone operation over the shared CoreClient as named requests and turns the replies
 * into plain values or a CoreRefusal. Calls whose reply holds nothing of use go through callRaw
 * and done. Typed replies are checked first, mostly by refusedOr, and their parts are then moved
 * or copied into the models the phone side uses. Nothing is retried here, so a refusal goes
 * straight back to the caller.
 */
#include "vornshared/room/core_phone_answering.h"

#include "common/failure_code.h"
#include "vornshared/models/inbox_list.h"
#include "vornshared/room/phone_replies.h"

#include <algorithm>

namespace VornShared {
namespace {

using Params = CoreClient::Params;

// The helpers stand outside the class, and a return type written before CorePhoneAnswering:: isn't
// looked up in the class either, so both need this alias.
template <class T>
using Result = PhoneAnswering::Result<T>;

// A request that changes something, marked as the phone's.
Params fromPhone(Params params) {
  // Set last on the function's own copy, so it replaces any source the caller put in.
  params["source"] = "phone";
  return params;
}

// Takes the reply by value so that its payload can be moved out instead of copied; an error
// becomes the refusal the phone side understands.
template <class T>
Result<T> refusedOr(std::expected<T, CoreError> reply) {
  if (!reply) return std::unexpected(CoreRefusal::from(reply.error()));
  return std::move(*reply);
}

// For the operations whose reply says nothing beyond its arrival.
Result<void> done(std::expected<std::string, CoreError> reply) {
  if (!reply) return std::unexpected(CoreRefusal::from(reply.error()));
  return {};
}

// A word that is neither "added" nor "deleted" counts as edited, so an unfamiliar one such as
// "renamed" still shows the file instead of failing the whole list.
TaskOffer::Change::How how(std::string_view word) {
  if (word == "added") return TaskOffer::Change::How::added;
  if (word == "deleted") return TaskOffer::Change::How::deleted;
  return TaskOffer::Change::How::edited;
}

// Keeps only the path of each change, in the reply's order and with duplicates left in.
std::vector<std::string> paths(const std::vector<PhoneReplies::Plan::Change>& changes) {
  std::vector<std::string> out;
  out.reserve(changes.size());
  for (const auto& change : changes) out.push_back(change.path);
  return out;
}

}  // namespace

Result<void> CorePhoneAnswering::answerFromPhone(std::string_view target, std::string_view question, std::int64_t key) {
  return done(client->callRaw("inbox.answer", fromPhone({{"target", target}, {"key", key}, {"question", question}})));
}

Result<void> CorePhoneAnswering::decideFromPhone(std::uint64_t message, bool send, std::string_view device) {
  return done(client->callRaw(
      "talk.decide", fromPhone({{"message", message}, {"action", send ? "send" : "decline"}, {"device", device}})));
}

// The first request decides the result: without the changes there are no facts. A refusal of the
// second is swallowed and leaves byTask, byOthers and alsoByYou as they start out.
Result<TaskFacts> CorePhoneAnswering::taskFacts(std::string_view task) {
  auto changes = client->call<PhoneReplies::Changes>("task.changes", {{"task_id", task}});
  if (!changes) return std::unexpected(CoreRefusal::from(changes.error()));
  TaskFacts facts;
  for (const auto& change : changes->changes) facts.changes.push_back({change.path, how(change.how)});
  // A task without a plan (no snapshot, say) still has its changes to show.
  if (auto plan = client->call<PhoneReplies::Plan>("snapshot.plan", {{"task_id", task}})) {
    facts.byTask = paths(plan->byTask);
    facts.byOthers = paths(plan->byOthers);
    facts.alsoByYou = std::move(plan->alsoByYou);
  }
  return facts;
}

// A partial undo is still a success: with three items restored and one that couldn't be, the
// result holds the count 3 and one notUndone entry with its reason. Only a failed request is a
// refusal.
Result<TaskOffer::Undone> CorePhoneAnswering::undoFromPhone(std::string_view task) {
  auto restored = refusedOr(client->call<PhoneReplies::Done>("snapshot.restore", fromPhone({{"task_id", task}})));
  if (!restored) return std::unexpected(std::move(restored.error()));
  TaskOffer::Undone undone{static_cast<std::int64_t>(restored->restored.size()), {}};
  for (auto& item : restored->cannotUndo) undone.notUndone.push_back({std::move(item.what), std::move(item.why)});
  return undone;
}

// The same request as answerFromPhone with the typed text added; the key goes along here too.
Result<void> CorePhoneAnswering::typeFromPhone(std::string_view target, std::string_view question, std::int64_t key,
                                               std::string_view text) {
  return done(client->callRaw("inbox.answer",
                              fromPhone({{"target", target}, {"key", key}, {"question", question}, {"text", text}})));
}

// Reads the ticks from a fresh inbox list, as this class keeps none of its own.
Result<std::map<std::int64_t, bool>> CorePhoneAnswering::ticksFromPhone(std::string_view target,
                                                                        std::string_view question) {
  auto list = refusedOr(client->call<InboxList>("inbox.list"));
  if (!list) return std::unexpected(std::move(list.error()));
  auto entry = std::find_if(list->entries.begin(), list->entries.end(),
                            [&](const Entry& each) { return each.target == target; });
  // The end test must come first, since the other two look inside the entry. A target that is
  // gone, has no question now or has moved on to another one gets the same stale refusal.
  if (entry == list->entries.end() || !entry->question || entry->question->id != question)
    return std::unexpected(CoreRefusal{
        std::string(failure_code::stale),
        std::string(target) + "'s question changed before your answer went. Nothing was sent; look again."});
  std::map<std::int64_t, bool> ticks;
  // A choice that carries no tick state counts as not ticked. Should two choices share a key,
  // emplace keeps the first.
  for (const auto& choice : entry->question->choices) ticks.emplace(choice.key, choice.ticked.value_or(false));
  return ticks;
}

// The result is the tick state the service reports after the request, not one worked out here from
// an earlier ticksFromPhone.
Result<bool> CorePhoneAnswering::toggleFromPhone(std::string_view target, std::string_view question, std::int64_t key) {
  auto toggled = refusedOr(client->call<PhoneReplies::Toggled>(
      "inbox.toggle", fromPhone({{"target", target}, {"key", key}, {"question", question}})));
  if (!toggled) return std::unexpected(std::move(toggled.error()));
  return toggled->ticked;
}

Result<void> CorePhoneAnswering::submitFromPhone(std::string_view target, std::string_view question) {
  return done(client->callRaw("inbox.submit", fromPhone({{"target", target}, {"question", question}})));
}

Result<void> CorePhoneAnswering::stopFromPhone(std::string_view target) {
  return done(client->callRaw("agent.interrupt", fromPhone({{"target", target}})));
}

Result<void> CorePhoneAnswering::retryFromPhone(std::string_view task) {
  return done(client->callRaw("task.retry", fromPhone({{"task_id", task}})));
}

Result<TaskDiff> CorePhoneAnswering::diffFromPhone(std::string_view task, std::string_view path) {
  auto diff = refusedOr(client->call<PhoneReplies::CoreDiff>("task.diff", {{"task_id", task}, {"path", path}}));
  if (!diff) return std::unexpected(std::move(diff.error()));
  // Task and path are those of the request, not read from the reply; the state word is translated
  // by TaskDiff::stateFrom, and the hunks are moved because the reply ends here.
  return TaskDiff{std::string(task),
                  std::string(path),
                  TaskDiff::stateFrom(diff->state),
                  diff->added,
                  diff->removed,
                  diff->truncated,
                  false,
                  std::move(diff->hunks),
                  std::nullopt};
}

}  // namespace VornShared

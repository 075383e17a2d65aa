/*
 * Derives a task's labels and reminder sentences from the values passed in, keeping no state.
 * `finishedWell` guards the git facts that `waiting` reads, and `state` builds on `waiting` before
 * it falls back to the pull request. The remaining functions fill numbers and names into localized
 * texts.
 */
#include "vornkit/tasks/ready_words.h"

#include "vornshared/words/localized.h"

namespace VornKit {

using VornShared::L;
using VornShared::TaskRecap;

namespace {

bool finishedWell(const TaskRecap& recap) {
  return recap.state == TaskRecap::State::done && !recap.failed && recap.git;
}

}  // namespace

std::optional<std::string> waiting(const TaskRecap& recap) {
  return finishedWell(recap) ? recap.git->waiting : std::nullopt;
}

std::optional<VornShared::Date> waitingSince(const TaskRecap& recap) {
  // A negative time counts as none because the cast below is to an unsigned type: -1 would turn
  // into 18446744073709551615 milliseconds.
  if (!isReady(recap) || !recap.git->waitingSince || *recap.git->waitingSince < 0) return std::nullopt;
  return VornShared::dateFromMilliseconds(static_cast<std::uint64_t>(*recap.git->waitingSince));
}

namespace ReadyWords {

std::string group() { return L("Ready"); }

std::optional<std::string> state(const TaskRecap& recap) {
  if (recap.state != TaskRecap::State::done) return std::nullopt;
  // Waiting work wins over an open pull request: "push" with pull request 12 reads "Ready to
  // push". For a failed task `waiting` gives none, but its pull request can still be shown.
  auto waits = waiting(recap);
  if (waits == "commit") return L("Ready to commit");
  if (waits == "push") return L("Ready to push");
  if (!recap.git || !recap.git->pullRequest) return std::nullopt;
  const auto& number = recap.git->pullRequest->number;
  return number ? L("Pull request #%lld open", {*number}) : L("Pull request open");
}

std::string waitingLine(std::int64_t count) {
  return count == 1 ? L("1 task has work that isn't pushed yet")
                    : L("%lld tasks have work that isn't pushed yet", {count});
}

std::string reminderTitle(const std::string& name) { return L("%@ has changes ready to commit", {name}); }

std::string branchTitle(const std::string& branch) { return L("%@ is still only on this Mac", {branch}); }

std::string branchBody(const std::string& project) {
  return L(
      "Vorn made it in %@ over a day ago, and it hasn't been pushed or merged. Open a pull request from its card, "
      "or push it yourself.",
      {project});
}

}  // namespace ReadyWords
}  // namespace VornKit

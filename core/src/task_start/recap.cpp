/*
 * Gathers what the launches, the inbox and the session say of a task's agent into a Seen and hands
 * it to task::recap_now, which judges it and updates the record. The record's agent name is the
 * key for each lookup. task_recap adds the commit facts once the task has finished.
 */
#include "task_start/recap.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "git/marks.h"

namespace task_start {

using parts::Parts;
using service::Failure;

namespace {

// What the service sees of the agent now, each part under its own lock.
task::Seen seen_of(Parts& service, const std::string& agent) {
  task::Seen seen;
  const auto launch = service.launches().with([&](vorn::Launches& launches) -> std::optional<vorn::Launch> {
    auto found = std::ranges::find(launches, agent, &vorn::Launch::name);
    return found == launches.end() ? std::nullopt : std::optional(*found);
  });
  if (launch) {
    seen.starting = launch->state == vorn::LaunchState::starting;
    seen.needs_you = launch->state == vorn::LaunchState::asking;
    // An empty message still counts as a failure, because the recap tests whether failure is
    // present, not its text.
    if (launch->state == vorn::LaunchState::failed) seen.failure = launch->message.value_or("");
  }
  // The agent is empty until one is chosen. Such a task is then seen as gone, which before_end
  // doesn't count as a failure while the agent was never present.
  const auto entry = agent.empty() ? std::nullopt : entry_of(service, agent);
  if (entry) {
    seen.needs_you = seen.needs_you || entry->needs_you();
    seen.working = entry->reported == panex::AgentState::Working;
    if (auto about = summary(service, *entry)) {
      seen.files = about->edited;
      seen.said = about->last_said;
    }
  }
  seen.gone = !launch && !entry;
  return seen;
}

}  // namespace

Failure not_built(std::string message) { return Failure{std::string(failure_code::not_built), std::move(message)}; }

Failure unknown_task(const std::string& task_id) {
  return not_built(fmt::format("Vorn has no task {}. It may have been cleared, or Vorn restarted.", task_id));
}

std::expected<task::Recap, Failure> recap_seen(Parts& service, const std::string& task_id) {
  auto record = task::find(task_id);
  if (!record) return std::unexpected(unknown_task(task_id));
  // The task can be forgotten after the lookup above, hence the second refusal.
  auto recap = task::recap_now(task_id, seen_of(service, record->agent), service.clock().now());
  if (!recap) return std::unexpected(unknown_task(task_id));
  return std::move(*recap);
}

std::expected<task::Recap, Failure> task_recap(Parts& service, const std::string& task_id) {
  auto recap = recap_seen(service, task_id);
  if (!recap) return recap;
  // A finished task's commit facts; none outside a git project.
  auto record = task::find(task_id);
  // The record is read afresh, since the recap just made may be the one that finished the task.
  if (record && record->finished)
    if (auto facts =
            commit::facts(record->id, record->folder, record->finished->changes, service.clock(), service.env()))
      recap->git = nlohmann::json(*facts);
  return recap;
}

}  // namespace task_start

#include "service/task_requests.h"

#include <fmt/format.h>

#include "git/marks.h"
#include "service/internal/gates.h"
#include "service/router_requests.h"
#include "service/snapshot_requests.h"
#include "service/task_start.h"
#include "snapshot/snapshot.h"

namespace service {
namespace {

Failure not_built(std::string message) { return Failure{"not_built", std::move(message)}; }

// What the service sees of the agent now, each part under its own lock.
task::Seen seen_of(Service& service, const std::string& agent) {
  task::Seen seen;
  const auto launch = service.launches().with([&](vorn::Launches& launches) -> std::optional<vorn::Launch> {
    auto found = std::ranges::find(launches, agent, &vorn::Launch::name);
    return found == launches.end() ? std::nullopt : std::optional(*found);
  });
  if (launch) {
    seen.starting = launch->state == vorn::LaunchState::starting;
    seen.needs_you = launch->state == vorn::LaunchState::asking;
    if (launch->state == vorn::LaunchState::failed) seen.failure = launch->message.value_or("");
  }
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

Outcome start(Service& service, const task::Start& p) {
  auto started = start_task_as(service, p, task_root(), true);
  if (!started) return std::unexpected(not_built(started.error()));
  return nlohmann::json(*started);
}

Outcome retry(Service& service, const TaskParams& p) {
  auto record = task::find(p.task_id);
  if (!record) return std::unexpected(unknown_task(p.task_id));
  auto recap = task_recap(service, p.task_id);
  if (!recap) return std::unexpected(recap.error());
  if (!recap->failed) return std::unexpected(not_built("That task didn't fail, so there's nothing to retry."));
  auto started = start_task_as(
      service, {.folder = record->folder, .prompt = record->prompt, .agent_kind = record->kind, .model = record->model},
      home_root(), true);
  if (!started) return std::unexpected(not_built(started.error()));
  task::forget(p.task_id);
  return nlohmann::json(*started);
}

Outcome recap(Service& service, const TaskParams& p) {
  auto recap = task_recap(service, p.task_id);
  if (!recap) return std::unexpected(recap.error());
  return nlohmann::json(*recap);
}

Outcome list(Service& service) {
  nlohmann::json tasks = nlohmann::json::array();
  for (const auto& id : task::ids())
    if (auto recap = task_recap(service, id)) tasks.push_back(*recap);
  return nlohmann::json{{"tasks", std::move(tasks)}};
}

Outcome changes(Service&, const TaskParams& p) {
  auto record = task::find(p.task_id);
  if (!record) return std::unexpected(unknown_task(p.task_id));
  auto changes = task::changes_now(*record);
  nlohmann::json out = {{"folder", record->folder},
                        {"changes", changes ? nlohmann::json(*changes) : nlohmann::json::array()}};
  if (!changes)
    out["note"] = fmt::format("The folder holds more than {} files, so Vorn didn't list them.", task::kListLimit);
  return out;
}

Outcome diff(Service& service, const TaskDiffParams& p) {
  if (!task::find(p.task_id)) return std::unexpected(unknown_task(p.task_id));
  return task_diff(service, p);
}

// Forgets the task and its commit marks; an unknown id is no failure.
Outcome dismiss(Service&, const TaskParams& p) {
  task::forget(p.task_id);
  commit::forget(p.task_id);
  return nlohmann::json::object();
}

Failure bad_review(std::string message) { return Failure{"bad_review", std::move(message)}; }

review::LineKind review_kind(snapshot::diff::LineKind kind) {
  switch (kind) {
    case snapshot::diff::LineKind::added:
      return review::LineKind::added;
    case snapshot::diff::LineKind::removed:
      return review::LineKind::removed;
    case snapshot::diff::LineKind::same:
      break;
  }
  return review::LineKind::same;
}

// One file's diff since the task's snapshot, as review comments are placed on it.
std::expected<review::FileDiff, std::string> review_diff(const std::string& task_id, std::string_view path) {
  auto shown = snapshot::Store::everyday().file_diff(task_id, std::string(path));
  if (!shown) return std::unexpected(shown.error());
  review::FileDiff out{.state = snapshot::diff::state_word(shown->state), .version = shown->version};
  for (const auto& hunk : shown->hunks) {
    auto& lines = out.hunks.emplace_back();
    for (const auto& line : hunk.lines) lines.push_back({review_kind(line.kind), line.old, line.now, line.text});
  }
  return out;
}

// Types the person's comments on a task's changes into its agent, or names
// the files that changed under them and sends nothing.
Outcome send_review(Service& service, const ReviewParams& p) {
  auto record = task::find(p.task_id);
  if (!record) return std::unexpected(bad_review(unknown_task(p.task_id).message));
  if (record->agent.empty()) return std::unexpected(bad_review("That task's agent never started, so there's no one to send it to."));
  auto prepared = review::prepare(p.comments, [&](std::string_view path) { return review_diff(p.task_id, path); });
  if (!prepared) return std::unexpected(bad_review(prepared.error()));
  if (const auto* changed = std::get_if<review::Changed>(&*prepared))
    return nlohmann::json{{"outcome", "changed"}, {"paths", changed->paths}};
  const auto& message = std::get<review::Message>(*prepared);
  if (auto refusal = only_read(service, "router.send", {{"target", record->agent}})) return std::unexpected(*refusal);
  auto sent = send(service, {.target = record->agent, .text = message.text, .confirm = p.confirm});
  if (!sent) return sent;
  (*sent)["target"] = record->agent;
  if (sent->value("outcome", "") == "sent") (*sent)["comments"] = message.comments;
  return sent;
}

}  // namespace

Failure unknown_task(const std::string& task_id) {
  return not_built(fmt::format("Vorn has no task {}. It may have been cleared, or Vorn restarted.", task_id));
}

std::expected<task::Recap, Failure> task_recap(Service& service, const std::string& task_id) {
  auto record = task::find(task_id);
  if (!record) return std::unexpected(unknown_task(task_id));
  const task::Seen seen = seen_of(service, record->agent);
  task::Recap recap = task::recap_of(*record, seen, service.clock().now());
  task::note_recap(*record);
  // A finished task's commit facts; none outside a git project.
  if (record->finished)
    if (auto facts = commit::facts(record->id, record->folder, record->finished->changes, service.clock()))
      recap.git = nlohmann::json(*facts);
  return recap;
}

std::span<const Method> task_methods() {
  static const Method rows[] = {
      {"task.start", decoded<task::Start, start>},    {"task.retry", decoded<TaskParams, retry>},
      {"task.recap", decoded<TaskParams, recap>},     {"task.list", plain<list>},
      {"task.changes", decoded<TaskParams, changes>}, {"task.diff", decoded<TaskDiffParams, diff>},
      {"task.dismiss", decoded<TaskParams, dismiss>}, {"task.review", decoded<ReviewParams, send_review>},
  };
  return rows;
}

}  // namespace service

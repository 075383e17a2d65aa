/*
 * Starts, retries, lists, inspects and dismisses tasks, and passes review comments on to a task's
 * agent. Tasks are named by id and their records are looked up anew in each request, so an id may
 * have been forgotten since the last one. Start and retry share start_task_as, while recap, list
 * and retry share task_recap. A review is checked against the diff since the task's snapshot
 * before the router sends it.
 */
#include "service/task_requests.h"

#include <fmt/format.h>

#include "agent_view/agent_view.h"
#include "git/marks.h"
#include "router_ask/routing.h"
#include "service/internal/gates.h"
#include "service/snapshot_requests.h"
#include "snapshot/snapshot.h"
#include "task_start/recap.h"
#include "task_start/task_start.h"

namespace service {

using agent_view::state_word;
using task_start::home_root;
using task_start::not_built;
using task_start::start_task_as;
using task_start::task_recap;
using task_start::task_root;
using task_start::unknown_task;

namespace {

Outcome start(Parts& service, const task::Start& p) {
  auto started = start_task_as(service, p, task_root(service.env()), true);
  if (!started) return std::unexpected(not_built(started.error()));
  return nlohmann::json(*started);
}

// The record gives the folder, prompt, kind and model to start again with, and the recap tells
// whether the task failed; a running or successful task is refused. The reply describes the new
// start, not the old task.
Outcome retry(Parts& service, const TaskParams& p) {
  auto record = task::find(p.task_id);
  if (!record) return std::unexpected(unknown_task(p.task_id));
  auto recap = task_recap(service, p.task_id);
  if (!recap) return std::unexpected(recap.error());
  if (!recap->failed) return std::unexpected(not_built("That task didn't fail, so there's nothing to retry."));
  auto started = start_task_as(
      service, {.folder = record->folder, .prompt = record->prompt, .agent_kind = record->kind, .model = record->model},
      home_root(service.env()), true);
  if (!started) return std::unexpected(not_built(started.error()));
  // The old task is forgotten only after the new one has started, so a failed start leaves it in
  // place to be retried again.
  task::forget(p.task_id);
  return nlohmann::json(*started);
}

Outcome recap(Parts& service, const TaskParams& p) {
  auto recap = task_recap(service, p.task_id);
  if (!recap) return std::unexpected(recap.error());
  return nlohmann::json(*recap);
}

Outcome list(Parts& service) {
  nlohmann::json tasks = nlohmann::json::array();
  // A task whose recap fails is left out instead of failing the whole list; with no tasks the
  // reply holds an empty array.
  for (const auto& id : task::ids())
    if (auto recap = task_recap(service, id)) tasks.push_back(*recap);
  return nlohmann::json{{"tasks", std::move(tasks)}};
}

// A finished task's changes are those it finished with, when they were
// known then: what others do in the folder afterwards isn't the task's.
Outcome changes(Parts&, const TaskParams& p) {
  auto record = task::find(p.task_id);
  if (!record) return std::unexpected(unknown_task(p.task_id));
  const auto& finished = record->finished;
  // The recorded list counts as complete only when its length equals the number of changed files.
  // With 3 listed of 3 it is used, and so is 0 of 0; with 100 listed of 120, or while the task
  // still runs, the folder is looked at now.
  auto changes = finished && finished->changes.size() == finished->changed ? std::optional(finished->changes)
                                                                           : task::changes_now(*record);
  nlohmann::json out = {{"folder", record->folder},
                        {"changes", changes ? nlohmann::json(*changes) : nlohmann::json::array()}};
  // "changes" is an array even when the files couldn't be listed, so the note is what tells that
  // case from a task that changed nothing.
  if (!changes)
    out["note"] = fmt::format("The folder holds more than {} files, so Vorn didn't list them.", task::kListLimit);
  return out;
}

Outcome diff(Parts& service, const TaskDiffParams& p) {
  if (!task::find(p.task_id)) return std::unexpected(unknown_task(p.task_id));
  return task_diff(service, p);
}

// Forgets the task and its commit marks; an unknown id is no failure.
Outcome dismiss(Parts&, const TaskParams& p) {
  task::forget(p.task_id);
  commit::forget(p.task_id);
  return nlohmann::json::object();
}

Failure bad_review(std::string message) { return Failure{std::string(failure_code::bad_review), std::move(message)}; }

// `same` leaves the switch for the return below, so the function returns a value on every path.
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
    // The reference is taken anew for each hunk, as growing the vector can move the earlier ones.
    auto& lines = out.hunks.emplace_back();
    for (const auto& line : hunk.lines) lines.push_back({review_kind(line.kind), line.old, line.now, line.text});
  }
  return out;
}

// Types the person's comments on a task's changes into its agent, or names
// the files that changed under them and sends nothing.
Outcome send_review(Parts& service, const ReviewParams& p) {
  // Failures found up to the preparing of the message all carry the bad_review code, even an
  // unknown task, whose usual message is kept.
  auto record = task::find(p.task_id);
  if (!record) return std::unexpected(bad_review(unknown_task(p.task_id).message));
  if (record->agent.empty())
    return std::unexpected(bad_review("That task's agent never started, so there's no one to send it to."));
  auto prepared = review::prepare(p.comments, [&](std::string_view path) { return review_diff(p.task_id, path); });
  if (!prepared) return std::unexpected(bad_review(prepared.error()));
  // Changed files are a successful reply with outcome "changed", so a caller must read the outcome
  // and not take success to mean that the comments were sent.
  if (const auto* changed = std::get_if<review::Changed>(&*prepared))
    return nlohmann::json{{"outcome", "changed"}, {"paths", changed->paths}};
  const auto& message = std::get<review::Message>(*prepared);
  // The gate is asked about the same target that the send uses, and it must come before the send,
  // which can't be taken back.
  if (auto refusal = only_read(service, "router.send", {{"target", record->agent}})) return std::unexpected(*refusal);
  auto sent = router::send(service, {.target = record->agent, .text = message.text, .confirm = p.confirm});
  if (!sent) return sent;
  (*sent)["target"] = record->agent;
  // The send can succeed with another outcome than "sent". The target is added in either case, but
  // the comment count only when the message really went out.
  if (sent->value("outcome", "") == "sent") (*sent)["comments"] = message.comments;
  return sent;
}

}  // namespace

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

/*
 * Connects the conductor to real tasks and answers requests to split a goal. A split request is
 * reduced to a trimmed goal, existing folders and usable agent kinds, then goes to the model; an
 * empty goal or a failed split falls back to a two-part draft, and both paths answer through one
 * reply shape. Separately, a background thread builds a Hands every tick and lets the conductor
 * advance its runs through it. Hands turns those steps into task starts, recaps, retries and
 * clean-up, reporting failures as sentences or empty results.
 */
#include "conductor_call/conductor_call.h"

#include <signal.h>

#include <filesystem>
#include <fmt/format.h>

#include "conductor/git.h"
#include "panex/verbs.h"
#include "router/router.h"
#include "task/folders.h"
#include "task_start/recap.h"
#include "task_start/task_start.h"
#include "text/text.h"
#include "threads/threads.h"

namespace conductor_call {

using parts::Parts;
using task_start::home_root;
using task_start::project_roots;
using task_start::start_task_as;
using task_start::task_recap;

namespace {

std::string unknown_task_sentence(const std::string& task_id) {
  return fmt::format("Vorn has no task {}. It may have been cleared, or Vorn restarted.", task_id);
}

// The offered folders that exist, each with whether it lies in git.
std::vector<conductor::model::Offered> offered_folders(Parts& service, const std::string& root,
                                                       const std::optional<std::string>& current) {
  // The error_code overload keeps an unreadable or vanished folder from throwing: it is skipped
  // like one that doesn't exist.
  std::vector<conductor::model::Offered> out;
  for (const auto& folder : task::folders(root, project_roots(service, root), current)) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder.path, ec)) continue;
    out.push_back({folder.path, folder.why, conductor::git::root_of(folder.path).has_value()});
  }
  return out;
}

// The offered folder the goal names, read as the router reads a request.
std::optional<std::string> folder_named(std::string_view goal, const std::vector<conductor::model::Offered>& offered) {
  std::vector<router::Folder> folders;
  for (const auto& folder : offered) folders.push_back({folder.path, folder.why});
  return router::folder_named(goal, folders);
}

// Model and manual replies carry the same keys; a missing note is sent as an explicit null, not
// left out.
nlohmann::json reply(std::string mode, std::string name, const std::vector<conductor::PartPlan>& parts,
                     const conductor::model::Asked& asked, std::optional<std::string> note) {
  return {{"mode", std::move(mode)}, {"name", std::move(name)},
          {"parts", parts},          {"folders", asked.folders},
          {"kinds", asked.kinds},    {"note", note ? nlohmann::json(*note) : nlohmann::json(nullptr)}};
}

}  // namespace

std::expected<conductor::Begun, std::string> Hands::start(const std::string& folder, const std::string& prompt,
                                                          const std::string& kind,
                                                          const std::optional<std::string>& model) {
  auto started =
      start_task_as(service_, {.folder = folder, .prompt = prompt, .agent_kind = kind, .model = model}, root_, false);
  if (!started) return std::unexpected(started.error());
  return conductor::Begun{started->task_id, started->agent};
}

// Any recap error becomes nullopt, so the caller can't tell an unknown task from one that couldn't
// be read.
std::optional<task::Recap> Hands::recap(const std::string& task_id) {
  auto recap = task_recap(service_, task_id);
  if (!recap) return std::nullopt;
  return std::move(*recap);
}

// Starts a new task from the failed one's recorded folder, prompt, kind and model. It needs both
// the record and a recap that says the task failed; otherwise it returns a sentence and changes
// nothing.
std::expected<conductor::Begun, std::string> Hands::retry(const std::string& task_id) {
  auto record = task::find(task_id);
  if (!record) return std::unexpected(unknown_task_sentence(task_id));
  auto recap = task_recap(service_, task_id);
  if (!recap) return std::unexpected(recap.error().message);
  if (!recap->failed) return std::unexpected("That task didn't fail, so there's nothing to retry.");
  auto again = start(record->folder, record->prompt, record->kind, record->model);
  // The old task is forgotten only once its replacement has started. Forgetting it first would
  // lose the prompt when the start fails, leaving nothing to retry.
  if (again) task::forget(task_id);
  return again;
}

// An empty result has three possible causes: no such task, changes that couldn't be read, or no
// changes at all.
std::vector<std::string> Hands::changed(const std::string& task_id) {
  auto record = task::find(task_id);
  if (!record) return {};
  std::vector<std::string> paths;
  for (const auto& change : task::changes_now(*record).value_or(std::vector<task::Change>{}))
    paths.push_back(change.path);
  return paths;
}

void Hands::forget(const std::string& task_id) { task::forget(task_id); }

// Does nothing while any recorded task still belongs to this agent, so a caller that wants the
// program stopped must forget the agent's tasks first.
void Hands::end(const std::string& agent) {
  for (const auto& id : task::ids())
    if (auto record = task::find(id); record && record->agent == agent) return;
  const auto& own = service_.flockets().vorn;
  // A failed listing counts as no agents and a failed process lookup as no processes, so ending is
  // best effort. The pid test matters because kill treats 0 as the caller's own process group and
  // negative numbers as groups or everything, and 1 is init.
  for (const auto& running : panex::list_agents(own).value_or(std::vector<panex::Agent>{})) {
    if (running.name != agent) continue;
    // The pane's foreground is the agent's program and what it runs.
    for (const auto& process :
         panex::foreground_processes(own, running.pane_id).value_or(std::vector<panex::ForegroundProcess>{}))
      if (process.pid > 1) ::kill(static_cast<pid_t>(process.pid), SIGTERM);
  }
}

// Each kind is compared with the last one kept, not with its neighbour in the input. With x
// unknown, "claude", "x", "claude" gives a single "claude", while two known kinds that alternate
// are all kept.
std::vector<std::string> allowed_kinds(const std::vector<std::string>& kinds) {
  std::vector<std::string> out;
  for (const auto& kind : kinds)
    if (task::known_kind(kind) && (out.empty() || out.back() != kind)) out.push_back(kind);
  // The result is never empty, which parts_by_hand relies on when it falls back to the first kind.
  if (out.empty()) out.push_back("claude");
  return out;
}

// Drafts without the model. The kind named in the goal counts only if it was asked for, otherwise
// the first asked kind is used; at(0) throws if asked.kinds is empty. The folder is the first hit
// among: named in the goal, last used, first project, first offered, the desktop under root.
std::vector<conductor::PartPlan> parts_by_hand(const conductor::model::Asked& asked, const std::string& root) {
  const auto named = router::kind_named(asked.goal);
  const std::string kind = std::ranges::find(asked.kinds, named) != asked.kinds.end() ? named : asked.kinds.at(0);
  auto folder = folder_named(asked.goal, asked.folders);
  if (!folder) {
    // The remembered folder is taken only while it is still on offer, so one that has since been
    // deleted isn't proposed.
    auto last = task::Prefs::load_from(task::Prefs::path()).last_folder;
    if (last && std::ranges::find(asked.folders, *last, &conductor::model::Offered::path) != asked.folders.end())
      folder = last;
  }
  if (!folder)
    if (auto project = std::ranges::find(asked.folders, "a project", &conductor::model::Offered::why);
        project != asked.folders.end())
      folder = project->path;
  if (!folder && !asked.folders.empty()) folder = asked.folders.front().path;
  if (!folder) folder = root + "/Desktop";
  // The first part carries the whole goal; the second gets no instruction and only shares the kind
  // and folder.
  conductor::PartPlan first{.kind = kind, .folder = *folder, .instruction = asked.goal};
  conductor::PartPlan second{.kind = kind, .folder = *folder};
  return {first, second};
}

nlohmann::json split_goal(Parts& service, const SplitParams& params, const std::string& root) {
  conductor::model::Asked asked{.goal = std::string(text::trim(params.goal)),
                                .folders = offered_folders(service, root, params.this_),
                                .kinds = allowed_kinds(params.kinds)};
  // An empty goal is answered before the model is called, and gets the fixed name "goal" because
  // there is no text to make a slug from.
  if (asked.goal.empty())
    return reply("manual", "goal", parts_by_hand(asked, root), asked, "Say or type the goal first.");
  auto split = conductor::model::Haiku().split(asked);
  if (!split)
    return reply("manual", conductor::slug(asked.goal), parts_by_hand(asked, root), asked,
                 conductor::model::note_for(split.error()));
  std::optional<std::string> note;
  // A single part is still a successful split: the mode stays "model" and the part is returned,
  // with the note explaining why there is only one.
  if (split->parts.size() == 1) note = "Vorn's AI sees this as one piece of work. Start it as one task, or add a part.";
  return reply("model", split->name, split->parts, asked, note);
}

void conduct(Parts& service) {
  // The lambda captures a copy of Parts, so the endless thread doesn't depend on the caller's
  // reference staying alive.
  threads::spawn([service]() mutable {
    for (;;) {
      // Sleeping comes first, so the first step runs 2 seconds after the start, and the time a
      // step takes is added to the interval.
      service.clock().sleep(std::chrono::seconds(2));
      Hands hands(home_root(service.env()), service);
      conductor::advance_all(hands);
    }
  });
}

}  // namespace conductor_call

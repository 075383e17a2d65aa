#include "tasks.h"

#include "say.h"

#include "base/utf8/utf8.h"
#include "vornkit/core_link/core_locator.h"
#include "vornshared/words/words.h"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>

namespace VornApp {

using VornKit::AppModel;
using VornShared::TaskRecap;

namespace {

std::string stateWord(TaskRecap::State state) { return std::string(VornShared::rawValue(state)); }

std::string offerWord(const VornKit::CommitOffer& offer) {
  using O = VornKit::CommitOffer;
  if (const auto* view = std::get_if<O::viewPull>(&offer.value)) return "pull request " + view->url;
  if (const auto* branch = std::get_if<O::pullBranch>(&offer.value)) return "pull request from " + branch->branch;
  if (std::holds_alternative<O::commit>(offer.value)) return "commit";
  if (std::holds_alternative<O::pullRequest>(offer.value)) return "pull request";
  return "";
}

// A relative folder lies in the app's working folder; the service reads
// "~" itself.
std::string typedFolder(const std::string& word) {
  if (word.empty() || word.starts_with('~') || word.starts_with('/')) return word;
  std::error_code failed;
  auto absolute = std::filesystem::absolute(word, failed);
  return failed ? word : absolute.lexically_normal().string();
}

// The typed folder when it lies inside the home folder and doesn't exist;
// the planner refuses it in the same words as one outside the home.
std::optional<std::string> missingInHome(const std::string& folder) {
  const std::string home = VornKit::CoreLocator::homeFolder(VornShared::processEnvironment());
  if (home.empty() || folder.empty()) return std::nullopt;
  const std::string path = folder == "~" ? home : folder.starts_with("~/") ? home + folder.substr(1) : folder;
  if (!path.starts_with(home + "/")) return std::nullopt;
  std::error_code failed;
  if (std::filesystem::exists(path, failed) || failed) return std::nullopt;
  return path;
}

void started(const std::expected<VornShared::TaskStarted, VornKit::TaskError>& got) {
  if (!got) return say("Not started: " + VornKit::description(got.error()));
  say(fmt::format("Started {} with {}.", got->taskId, got->agent.empty() ? "a new agent" : got->agent));
}

void begin(AppModel& model, const VornKit::TaskPlan& plan) {
  if (auto goes = plan.goesTo()) say(*goes);
  say(plan.title(VornKit::CoreLocator::homeFolder(VornShared::processEnvironment())));
  model.tasksModel().begin(plan, started);
}

void commit(AppModel& model, const TaskRecap& task) {
  model.tasksModel().commitPreview(task.taskId, [weak = model.weak_from_this(), id = task.taskId](auto preview) {
    auto model = weak.lock();
    if (!model) return;
    if (!preview) return say("No commit: " + preview.error().errorDescription());
    auto draft = VornKit::CommitDraft::init(*preview);
    if (preview->note) say(VornShared::CoreWords::say(*preview->note));
    say(VornKit::CommitWords::branch(draft) + " " + (draft.onNewBranch ? draft.newBranch : ""));
    say("  " + draft.subject);
    for (const auto& file : preview->files) {
      auto why = VornKit::CommitWords::state(file);
      say(fmt::format("  [{}] {} {}{}", draft.ticked.contains(file.path) ? "x" : " ", file.how, file.path,
                      why ? " (" + *why + ")" : ""));
    }
    if (auto already = VornKit::CommitWords::already(preview->already)) say(*already);
    if (!draft.canCommit()) return say("Nothing to commit.");
    model->tasksModel().commit(draft, id, [](auto done) {
      say(done ? VornKit::CommitWords::committed(*done) : "Not committed: " + done.error().errorDescription());
    });
  });
}

void undo(AppModel& model, const TaskRecap& task, const std::string& choice) {
  model.tasksModel().undoPressed(task.taskId, [weak = model.weak_from_this(), task, choice](VornKit::UndoPhase phase) {
    auto model = weak.lock();
    if (!model) return;
    using P = VornKit::UndoPhase;
    auto finished = [](P phase) {
      if (const auto* failed = std::get_if<P::failed>(&phase.value)) return say(failed->text);
      const auto& done = std::get<P::done>(phase.value);
      say(VornKit::UndoWords::done(done.restored, done.kept));
      for (const auto& cannot : done.restored.cannotUndo) say(VornKit::UndoWords::cannot(cannot));
    };
    if (const auto* failed = std::get_if<P::failed>(&phase.value)) return say(failed->text);
    if (std::holds_alternative<P::confirming>(phase.value)) {
      say(VornKit::UndoWords::confirm(task));
      return model->tasksModel().undoTask(task.taskId, {}, {}, finished);
    }
    const auto& plan = std::get<P::othersChanged>(phase.value).plan;
    std::vector<std::string> listed;
    auto list = [&](const std::vector<VornShared::FolderChange>& changes) {
      for (const auto& change : changes) {
        bool also = std::find(plan.alsoByYou.begin(), plan.alsoByYou.end(), change.path) != plan.alsoByYou.end();
        say("  " + VornKit::UndoWords::change(change, also));
        listed.push_back(change.path);
      }
    };
    if (!plan.alsoByYou.empty()) {
      say(VornKit::UndoWords::alsoChanged(plan));
      list(plan.alsoChanged());
    }
    if (!plan.byOthers.empty()) {
      say(VornKit::UndoWords::others(plan));
      list(plan.byOthers);
    }
    if (choice == "keep") return model->tasksModel().undoTask(task.taskId, {}, listed, finished);
    if (choice == "anyway") return model->tasksModel().undoTask(task.taskId, listed, {}, finished);
    say(fmt::format("undo {} keep: {} · undo {} anyway: {}", task.taskId, VornKit::UndoWords::keepMine(), task.taskId,
                    VornKit::UndoWords::undoAnyway()));
  });
}

// A typed task as the planner made it: started, or the line saying why not.
void startPlanned(AppModel& model, const std::string& text, const std::string& folder,
                  const AppModel::Outcome<VornShared::TaskPlanned>& planned) {
  if (!planned) return say("No plan: " + planned.error().errorDescription());
  auto plan = VornKit::TaskPlan::from(text, *planned, std::nullopt, std::nullopt);
  // A note says the typed folder was refused (one outside the home, say)
  // or none was found: the planner's other pick isn't what was typed.
  if (plan.note && !folder.empty())
    if (auto missing = missingInHome(folder)) return say(fmt::format("Not started: There's no folder {}.", *missing));
  if (plan.note) return say("Not started: " + VornShared::CoreWords::say(*plan.note));
  begin(model, plan);
}

}  // namespace

std::optional<TaskRecap> namedTask(const AppModel& model, std::istringstream& words) {
  std::string which;
  if (!(words >> which)) return std::nullopt;
  const auto& tasks = model.tasksModel().tasks.get();
  for (std::size_t i = 0; i < tasks.size(); ++i)
    if (which == tasks[i].taskId || which == std::to_string(i + 1)) return tasks[i];
  say("No such task.");
  return std::nullopt;
}

std::string taskLines(const AppModel& model) {
  std::string out = "── Tasks\n";
  std::size_t number = 0;
  for (const auto& task : model.tasksModel().tasks.get()) {
    auto offer = offerWord(model.tasksModel().commitOffer(task));
    out += fmt::format("  {}. {} {} · {} · {} changed{}{}\n", ++number, task.taskId, stateWord(task.state),
                       VornShared::CoreWords::say(task.line), task.changed, task.failed ? " · failed" : "",
                       offer.empty() ? "" : " · " + offer);
  }
  return utf8::without_controls(out);
}

namespace {

void starter(Commands& c, Words& words) {
  std::string id, folder;
  words >> id >> folder;
  auto starter = VornKit::Starter::made(id);
  auto plan = starter ? starter->plan(rest(words), folder) : std::nullopt;
  if (!plan) return say("No such starter, or it needs a folder and words.");
  begin(c.port.model(), *plan);
}

void task(Commands& c, Words& words) {
  auto& model = c.port.model();
  std::string word;
  words >> word;
  const auto folder = typedFolder(word);
  auto text = rest(words);
  model.tasksModel().planTask({.text = text, .folder = folder},
                              [weak = model.weak_from_this(), text, folder](auto planned) {
                                if (auto model = weak.lock()) startPlanned(*model, text, folder, planned);
                              });
}

void tasks(Commands& c, Words& words) {
  if (!nothingMore(words, "tasks")) return;
  auto& model = c.port.model();
  model.tasksModel().refreshTasks([weak = model.weak_from_this()] {
    if (auto model = weak.lock()) say(taskLines(*model));
  });
}

void commitTask(Commands& c, Words& words) {
  if (auto task = namedTask(c.port.model(), words)) commit(c.port.model(), *task);
}

void undoTask(Commands& c, Words& words) {
  if (auto task = namedTask(c.port.model(), words)) undo(c.port.model(), *task, rest(words));
}

void dismissTask(Commands& c, Words& words) {
  if (auto task = namedTask(c.port.model(), words)) c.port.model().tasksModel().dismissTask(task->taskId);
}

const Command kTasks[] = {
    {"starter", "<id> <folder> [words]", "start a ready-made task (fix-tests, feature, explain, review)", starter},
    {"task", "<folder> <words>", "plan a task in that folder with the service's planner and start it", task},
    {"tasks", "", "list the tasks", tasks},
    {"commit", "<task>", "commit a finished task's changes as proposed", commitTask},
    {"undo", "<task> [keep|anyway]", "put the task's folder back (keep or undo others' changes)", undoTask},
    {"dismiss", "<task>", "forget a task", dismissTask},
};

}  // namespace

std::span<const Command> taskCommands() { return kTasks; }

}  // namespace VornApp

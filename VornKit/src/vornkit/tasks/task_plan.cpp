/*
 * Builds task plans and applies the person's changes to them. A plan comes from the planner's
 * answer, from a route, or from a starter's fixed prompt, and these sources fill in different
 * members. `change` then replaces folder, kind or model and drops the planned agent, on which
 * `goesTo` and `givesToIdle` depend. Failures are put into words by `description`, and starters
 * are looked up in one constant table.
 */
#include "vornkit/tasks/task_plan.h"

#include "vornkit/agents/agent_kind.h"
#include "vornshared/words/localized.h"
#include "vornshared/words/words.h"

#include <filesystem>

namespace VornKit {

using VornShared::L;

namespace {

// The note naming what "this" is, when the words alone don't show it.
std::string withThis(std::string prompt, const std::optional<std::string>& folder, const std::optional<This>& item) {
  // The bare name is enough only when the task runs in the item's own folder, so the note is added
  // just in that case, and not for an item that is itself a folder.
  if (item && !item->isFolder && folder && *folder == item->folder()) prompt += "\n\n(This: " + item->name() + ")";
  return prompt;
}

std::string abbreviated(const std::string& path, const std::string& home) {
  if (home.empty() || home == "/") return path;
  if (path == home) return "~";
  // The slash check keeps a longer sibling name from matching. With home "/Users/me",
  // "/Users/me/site" becomes "~/site" while "/Users/me2/site" stays whole.
  if (path.starts_with(home) && path[home.size()] == '/') return "~" + path.substr(home.size());
  return path;
}

}  // namespace

std::string description(const TaskError& error) {
  if (const auto* refused = std::get_if<TaskRefused>(&error)) return refused->message;
  // The variant has just two alternatives, so what isn't a refusal is a `CoreError` and `std::get`
  // finds it.
  return std::get<VornShared::CoreError>(error).errorDescription();
}

TaskPlan TaskPlan::from(const std::string& words, const VornShared::TaskPlanned& planned,
                        const std::optional<This>& item, const std::optional<std::string>& file) {
  TaskPlan plan{.prompt = withThis(words, planned.folder, item),
                .folder = planned.folder,
                .agentKind = planned.agentKind,
                .folders = planned.folders,
                .note = planned.note,
                .agent = planned.agent,
                .model = planned.model,
                .models = planned.models.value_or(decltype(models){}),
                .startWithoutAsking = planned.startWithoutAsking};
  if (file) {
    // The added slash makes the folder match as a whole component. For folder "/w/site",
    // "/w/site/src/a.css" is noted as "src/a.css", while "/w/site2/b.css" keeps its full path. The
    // extra 1 in `substr` skips that slash.
    bool inside = plan.folder && file->starts_with(*plan.folder + "/");
    plan.prompt += "\n\n(This: " + (inside ? file->substr(plan.folder->size() + 1) : *file) + ")";
  }
  return plan;
}

// A route sets neither agent nor model, so `goesTo` has no sentence for such a plan. In mode
// "model" the route's reason serves as the note.
TaskPlan TaskPlan::from(const std::string& words, const VornShared::TaskRoute& route, const std::optional<This>& item) {
  return TaskPlan{.prompt = withThis(words, route.folder, item),
                  .folder = route.folder,
                  .agentKind = route.agentKind,
                  .folders = route.folders,
                  .note = route.mode == "model" ? route.reason : route.note};
}

void TaskPlan::change(const std::optional<std::string>& newFolder, const std::optional<std::string>& kind,
                      const std::optional<std::optional<std::string>>& newModel) {
  bool replaced = false;
  if (newFolder && newFolder != folder) {
    folder = *newFolder;
    replaced = true;
  }
  // A model belongs to its kind, so a new kind clears it. The same kind given again leaves it
  // alone.
  if (kind && *kind != agentKind) {
    agentKind = *kind;
    model.reset();
    replaced = true;
  }
  // Comes after the kind so that a model passed along with a new kind survives the reset above.
  // The outer optional says whether a model was given; an inner none clears it.
  if (newModel && *newModel != model) {
    model = *newModel;
    replaced = true;
  }
  // Values equal to the present ones change nothing and keep the planned agent. After a real
  // change that agent no longer fits the choice, and `reuse` has no meaning without it.
  if (!replaced) return;
  agent.reset();
  reuse = false;
}

std::optional<std::string> TaskPlan::idleAgent() const { return agent ? agent->idle : std::nullopt; }

// The `reuse` flag alone isn't enough; there must also be an idle agent to take the task.
bool TaskPlan::givesToIdle() const { return reuse && idleAgent().has_value(); }

std::vector<VornShared::TaskModel> TaskPlan::kindModels() const {
  auto found = models.find(agentKind);
  return found == models.end() ? std::vector<VornShared::TaskModel>{} : found->second;
}

std::optional<std::string> TaskPlan::modelName() const {
  if (!model) return std::nullopt;
  for (const auto& each : kindModels())
    if (each.id == *model) return each.name;
  // An id missing from the kind's list is shown as it is rather than as no model.
  return model;
}

std::optional<std::string> TaskPlan::goesTo() const {
  // A cloud plan's sentence needs what it sends, which only the cloud flow knows.
  if (place == TaskPlace::cloud) return std::nullopt;
  if (!folder || !agent) return std::nullopt;
  // The idle agent's line is used only when reuse is chosen and such a line exists; otherwise the
  // agent's general line stands.
  const std::string& line = reuse && agent->idleLine ? *agent->idleLine : agent->line;
  return VornShared::CoreWords::say(line);
}

std::string TaskPlan::title(const std::string& home) const {
  auto kind = AgentKind::init(agentKind).name();
  if (!folder) return L("Pick a folder for %@", {kind});
  return L("%@ with %@", {abbreviated(*folder, home), kind});
}

namespace {

struct StarterText {
  Starter::Case is;
  std::string_view id, title, symbol, ask, prompt;
};

// `text` uses the enum value as an index, so the entries must keep the order of `Starter::Case`. A
// new case needs its entry at the same position, and the array size and `allCases` must grow with
// it.
constexpr std::array<StarterText, 4> kStarters{{
    {Starter::Case::fixTests, "fix-tests", "Fix the failing tests", "checkmark.seal",
     "Anything to know about the tests? (optional)",
     "Run this project's tests and fix the ones that fail. Fix the code, not the tests, unless a test is clearly "
     "wrong, and say so when one is. Run the tests again to check. Don't commit or push. When you're done, say in one "
     "sentence what was wrong."},
    {Starter::Case::feature, "feature", "Add a feature", "plus.square",
     "What to add, e.g. a dark mode switch in Settings",
     "Add the feature described below to this project. Do it the way the project already does things, add or update "
     "tests for it, and run them. Don't commit or push. When you're done, say in one sentence what you added and "
     "where."},
    {Starter::Case::explain, "explain", "Explain this project", "text.book.closed",
     "Anything in particular? (optional)",
     "Explain this project to me: what it does, how it is laid out, how to build, run and test it, and where to start "
     "reading. Don't change any files. Keep it short enough to read in two minutes."},
    {Starter::Case::review, "review", "Review my changes", "eye", "Anything to look at closely? (optional)",
     "Review my uncommitted changes in this project (git status and git diff, new files included). Point out bugs, "
     "risky changes and anything missing, most important first, with the file and line. Don't change any files. If "
     "this isn't a git repository, say so and stop."},
}};

const StarterText& text(Starter::Case is) { return kStarters[static_cast<std::size_t>(is)]; }

std::string_view trimmed(std::string_view words) {
  constexpr std::string_view blank = " \t\n\r";
  auto first = words.find_first_not_of(blank);
  // Words that are all blank give an empty view. The result points into the caller's text and must
  // not outlive it.
  if (first == std::string_view::npos) return {};
  return words.substr(first, words.find_last_not_of(blank) - first + 1);
}

}  // namespace

// An unknown id gives none, so ids from outside can be passed in unchecked.
std::optional<Starter> Starter::made(std::string_view id) {
  for (const auto& each : kStarters)
    if (each.id == id) return Starter{each.is};
  return std::nullopt;
}

const std::array<Starter, 4>& Starter::allCases() {
  static const std::array<Starter, 4> all{Starter{Case::fixTests}, Starter{Case::feature}, Starter{Case::explain},
                                          Starter{Case::review}};
  return all;
}

std::string_view Starter::id() const { return text(is).id; }
// The table holds the source texts; `L` is applied on each call, not once when the table is built.
std::string Starter::title() const { return L(text(is).title); }
std::string_view Starter::symbol() const { return text(is).symbol; }
std::string Starter::ask() const { return L(text(is).ask); }
std::string Starter::prompt() const { return L(text(is).prompt); }

std::optional<TaskPlan> Starter::plan(std::string_view words, const std::optional<std::string>& project) const {
  auto said = trimmed(words);
  if (!project || project->empty()) return std::nullopt;
  // Blank words count as missing, so only the feature starter refuses them; the others go ahead
  // with their prompt alone.
  if (needsWords() && said.empty()) return std::nullopt;
  std::string prompt = this->prompt();
  if (!said.empty()) prompt += "\n\n" + std::string(said);
  // No planner is asked: the kind is fixed, and `agent`, `model` and `models` stay empty.
  return TaskPlan{.prompt = std::move(prompt),
                  .folder = project,
                  .agentKind = std::string(VornShared::kindFacts(VornShared::KnownKind::claude).word)};
}

}  // namespace VornKit

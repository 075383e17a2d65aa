/*
 * Runs the typed task commands: a handler reads its words, calls the tasks model and says the
 * reply, as a line or a page, from a callback. A free-text task first learns what "this" means and
 * what is in front, then goes to the planner or the router, and the plan that comes back is begun.
 * A starter makes its plan on the spot, and a plain start has no plan at all. Callbacks that use
 * the model again hold it weakly and lock it first, so a late reply can't keep it alive or touch
 * it once gone. The table at the end ties each command's name and form to its handler.
 */
#include "tasks.h"

#include "diff_page.h"
#include "say.h"

#include "base/utf8/utf8.h"
#include "vornkit/agents/agent_kind.h"
#include "vornkit/core_link/child_process.h"
#include "vornshared/words/localized.h"
#include "vornshared/words/words.h"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace VornApp {

using VornKit::AppModel;
using VornKit::FrontPlace;
using VornKit::This;
using VornShared::L;
using VornShared::TaskRecap;

namespace {

// The offer holds one alternative at a time, so the order of these tests doesn't matter. A pull
// request that can be viewed is named by its address, one still to be made by its branch.
std::string offerWord(const VornKit::CommitOffer& offer) {
  using O = VornKit::CommitOffer;
  if (const auto* view = std::get_if<O::viewPull>(&offer.value)) return L("pull request %@", {view->url});
  if (const auto* branch = std::get_if<O::pullBranch>(&offer.value)) return L("pull request from %@", {branch->branch});
  if (std::holds_alternative<O::commit>(offer.value)) return L("commit");
  if (std::holds_alternative<O::pullRequest>(offer.value)) return L("pull request");
  // Any other alternative gives no words, which taskLines takes as no offer and leaves out along
  // with its separator.
  return "";
}

// A relative folder lies in the app's working folder; the service reads
// "~" itself.
std::string typedFolder(const std::string& word) {
  // An empty word stays empty instead of turning into a path, so the starter's plan can still see
  // that no folder was typed. "~/shop" and "/src/shop" pass as they are; "shop" goes through
  // typedPath.
  if (word.empty() || word.starts_with('~') || word.starts_with('/')) return word;
  return typedPath(word);
}

// An empty agent name in the reply is worded as a new agent, so the line never shows a blank name.
// Both the planned starts and `start` use these words.
std::string startedWords(const VornShared::TaskStarted& started) {
  return started.agent.empty() ? L("Started %@ with a new agent.", {started.taskId})
                               : L("Started %@ with %@.", {started.taskId, started.agent});
}

// The reply handler that begin passes along: exactly one line is said, for the error or for the
// start.
void started(const std::expected<VornShared::TaskStarted, VornKit::TaskError>& got) {
  if (!got) return say(L("Not started: %@", {VornKit::description(got.error())}));
  say(startedWords(*got));
}

void begin(AppModel& model, const VornKit::TaskPlan& plan) {
  // Where the task goes and its title are said before the request is made, so they stand above the
  // line that `started` says when the reply comes.
  if (auto goes = plan.goesTo()) say(*goes);
  auto model_ = plan.modelName();
  say(plan.title(homeFolder()) + (model_ ? " · " + *model_ : ""));
  model.tasksModel().begin(plan, started);
}

// A plan without a folder says why it has none.
void startIfPlaced(AppModel& model, const VornKit::TaskPlan& plan) {
  // A route may come back without a folder, and nothing is begun then.
  if (!plan.folder)
    return say(L("Not started: %@", {plan.note ? VornShared::CoreWords::say(*plan.note) : L("Pick a folder first.")}));
  // With a folder at hand the note is only information and the task still begins; startPlanned, by
  // contrast, stops at any note.
  if (plan.note) say(VornShared::CoreWords::say(*plan.note));
  begin(model, plan);
}

// A typed task as the planner made it: started, or the line saying why not.
void startPlanned(AppModel& model, const std::string& text, const std::optional<This>& item,
                  const std::optional<std::string>& file, const AppModel::Outcome<VornShared::TaskPlanned>& planned) {
  if (!planned) return say(L("No plan: %@", {planned.error().errorDescription()}));
  auto plan = VornKit::TaskPlan::from(text, *planned, item, file);
  // A note says the typed folder was refused (one outside the home, say)
  // or none was found: the planner's other pick isn't what was typed.
  if (plan.note) return say(L("Not started: %@", {VornShared::CoreWords::say(*plan.note)}));
  begin(model, plan);
}

// The item meant by "this" (only when the words say it) and the place in
// front, each read as the app reads them, then `then` with both.
void withItemAndFront(AppModel& model, const std::string& text,
                      std::function<void(std::optional<This>, std::optional<FrontPlace>)> then) {
  // The environment and the surroundings are read once and shared, so the item and the place in
  // front are both judged from the same moment.
  const auto environment = VornShared::processEnvironment();
  const auto around = model.around();
  // The front is asked for before the item, and its answer is collected only once the item is
  // settled, so time spent finding the item doesn't delay the start of this read.
  auto front = FrontPlace::ask(around, environment);
  auto reading = [front, then = std::move(then)](std::optional<This> item) {
    // The waiter holds the read, so one that never answers still ends at its limit.
    front->within(FrontPlace::patience, [front, item, then](std::optional<FrontPlace> place) { then(item, place); });
  };
  // Words that don't say "this" skip the item read altogether; `then` gets no item but still waits
  // for the place in front.
  if (!This::said(text)) return reading(std::nullopt);
  auto item = This::ask(around, environment);
  // The lambda captures `item` without using it: that keeps the read alive until its answer comes,
  // long after this function has returned.
  item->finally([item, reading](std::optional<This> meant) { reading(meant); });
}

// The raw kind comes first because that is what --kind and `start` take: "codex" gives "codex
// (Codex)".
std::string kindName(const std::string& kind) {
  return fmt::format("{} ({})", kind, VornKit::AgentKind::init(kind).name());
}

}  // namespace

// Reads the list the model already holds and asks the service nothing, so a caller that wants
// fresh tasks refreshes first, as `tasks` does.
std::string taskLines(const AppModel& model) {
  const auto& tasks = model.tasksModel().tasks.get();
  std::string out = "── " + L("Tasks") + "\n";
  if (tasks.empty()) out += "  " + L("No tasks yet: task <folder> <words> starts one.") + "\n";
  std::size_t number = 0;
  // A failed task t1 of agent w1 with two changed files and a commit to offer ends in "2 changed ·
  // failed · commit". The last two parts disappear with their separators when they don't apply.
  for (const auto& task : tasks) {
    auto offer = offerWord(model.tasksModel().commitOffer(task));
    // Commands take a task by its number or its id; its agent says which it is.
    out += fmt::format("  {}. {} · {} · {} · {}{}{}\n", ++number, task.taskId, task.agent,
                       VornShared::CoreWords::say(task.line), L("%lld changed", {task.changed}),
                       task.failed ? " · " + L("failed") : "", offer.empty() ? "" : " · " + offer);
  }
  // Controls are taken out of the finished text, so this one call covers the ids, agent names,
  // branches and addresses put into it.
  return utf8::without_controls(out);
}

void changedPath(AppModel& model, const std::string& task, const std::string& word,
                 std::function<void(const std::string&)> found) {
  if (word.empty()) return say(L("Which file? Give its number in `changes` or its path."));
  // A word that isn't a number goes to `found` at once, exactly as typed and without being looked
  // up in the task's changes. Only a number needs the list fetched, and then `found` runs later,
  // from the reply.
  auto at = number(word);
  if (!at) return found(word);
  model.tasksModel().taskChanges(task, [at = *at, found = std::move(found)](auto changes) {
    if (!changes) return say(L("No changes: %@", {changes.error().errorDescription()}));
    // Numbers start at 1, as `changes` prints them. With three files, 3 picks index 2, while 0 and
    // 4 are refused here, before the subtraction and the index could go out of range.
    if (at < 1 || at > changes->changes.size())
      return say(L("No file %@: the task changed %lld.", {at, changes->changes.size()}));
    found(changes->changes[at - 1].path);
  });
}

// The path is handed over as one argument in a list, not as part of a shell line, so spaces in it
// need no quoting. `said` is printed once the launch succeeds; what the opener does afterwards
// isn't followed.
void openOnDesktop(const std::string& path, const std::string& said) {
  auto launched =
      VornKit::spawnLauncher()->launch({"/usr/bin/xdg-open", {path}, VornShared::processEnvironment()}, nullptr);
  say(launched ? said : L("Couldn't open %@: %@", {path, launched.error()}));
}

bool isWebAddress(std::string_view address) {
  auto parsed = boost::urls::parse_absolute_uri(address);
  return parsed && parsed->scheme() == "https" && !parsed->host().empty() && address.starts_with("https://");
}

void openAddressOnDesktop(const std::string& address, const std::string& said) {
  // The refused address is shown to the person, so its control characters are removed before it
  // reaches the terminal.
  if (!isWebAddress(address))
    return say(L("Not opened: %@ isn't an https address.", {utf8::without_controls(address, utf8::Sequences::whole)}));
  openOnDesktop(address, said);
}

namespace {

// Splits the choice into its first word and the paths after it: "anyway a.txt b.txt" gives `how`
// "anyway" and two picked paths. undoTask has already limited `how` to empty, "keep" or "anyway".
void undo(AppModel& model, const TaskRecap& task, const std::string& choice) {
  std::istringstream chosen(choice);
  std::string how;
  chosen >> how;
  std::vector<std::string> picked;
  for (std::string path; chosen >> path;) picked.push_back(path);
  // The model first says which phase the undo is in: failed, waiting for a confirmation, or held
  // up by others' changes. The task is captured by value because the command's own context may be
  // gone when the answer comes.
  model.tasksModel().undoPressed(
      task.taskId, [weak = model.weak_from_this(), task, how, picked](VornKit::UndoPhase phase) {
        auto model = weak.lock();
        if (!model) return;
        using P = VornKit::UndoPhase;
        // Handles the end of an undo, for each of the three ways it can be sent below. Once
        // failure is ruled out it takes the phase to be `done`; std::get would throw on any other,
        // so undoTask must report one of these two.
        auto finished = [](P phase) {
          if (const auto* failed = std::get_if<P::failed>(&phase.value)) return say(failed->text);
          const auto& done = std::get<P::done>(phase.value);
          say(VornKit::UndoWords::done(done.restored, done.kept));
          for (const auto& cannot : done.restored.cannotUndo) say(VornKit::UndoWords::cannot(cannot));
        };
        if (const auto* failed = std::get_if<P::failed>(&phase.value)) return say(failed->text);
        // The confirmation's words are said and the undo goes ahead in the same step, without
        // waiting for an answer. Both path lists are empty because no changes of others are in
        // question in this phase.
        if (std::holds_alternative<P::confirming>(phase.value)) {
          say(VornKit::UndoWords::confirm(task));
          return model->tasksModel().undoTask(task.taskId, {}, {}, finished);
        }
        // The reason, the files and the choices stay on one page, so the person chooses seeing them.
        const auto& plan = std::get<P::othersChanged>(phase.value).plan;
        // `page` is what the person reads and `listed` the paths it names, filled together so that
        // "keep" and "anyway" act on exactly the files the page would show.
        std::vector<Line> page;
        std::vector<std::string> listed;
        auto list = [&](const std::string& why, const std::vector<VornShared::FolderChange>& changes) {
          page.push_back({why});
          for (const auto& change : changes) {
            // Marks a file that the plan also counts among the person's own changes, so its line
            // can say so.
            bool also = std::find(plan.alsoByYou.begin(), plan.alsoByYou.end(), change.path) != plan.alsoByYou.end();
            page.push_back({"  " + VornKit::UndoWords::change(change, also)});
            listed.push_back(change.path);
          }
        };
        if (!plan.alsoByYou.empty()) list(VornKit::UndoWords::alsoChanged(plan), plan.alsoChanged());
        if (!plan.byOthers.empty()) list(VornKit::UndoWords::others(plan), plan.byOthers);
        // Every listed path goes into the kept list and none into the one to put back, so only
        // files outside this page are undone.
        if (how == "keep") return model->tasksModel().undoTask(task.taskId, {}, listed, finished);
        if (how == "anyway") {
          // Named paths are put back and the other listed ones kept; none named: all of them put back.
          std::vector<std::string> anyway, kept;
          // The loop walks the listed paths, not the typed ones, so a typed path that isn't listed
          // has no effect. With a.txt and b.txt listed, "anyway b.txt c.txt" puts b.txt back and
          // keeps a.txt.
          for (const auto& path : listed)
            (picked.empty() || std::ranges::find(picked, path) != picked.end() ? anyway : kept).push_back(path);
          return model->tasksModel().undoTask(task.taskId, anyway, kept, finished);
        }
        // Reached only when no choice was typed: nothing is undone, and the page ends with the
        // commands that would settle it.
        page.push_back({L("undo %@ keep: %@ · undo %@ anyway [file…]: %@",
                          {task.taskId, VornKit::UndoWords::keepMine(), task.taskId, VornKit::UndoWords::undoAnyway()}),
                        Line::Look::quiet});
        showPage(std::move(page));
      });
}

// What undo would put back, one line a file.
void undoFiles(AppModel& model, const TaskRecap& task) {
  model.tasksModel().undoChanges(task.taskId, [](auto changes) {
    // A failed read gets its own words, so it can't be mistaken for a folder in which nothing
    // changed.
    if (!changes) return say(VornKit::UndoWords::unreachable());
    if (changes->empty()) return say(L("Nothing has changed in the folder since the task started."));
    std::vector<Line> page{{"── " + L("What undo puts back"), Line::Look::heading}};
    for (const auto& change : *changes) page.push_back({"  " + VornKit::UndoWords::change(change, false)});
    showPage(std::move(page));
  });
}

// The options typed before a task's words ("--kind codex", "--model <id>",
// and for `task` "--drop <file URL or path>"); none when one isn't known,
// said with the command's own form.
struct Options {
  // Unset means the option wasn't typed, which leaves the agent kind to the planner or to the
  // starter's own plan.
  std::optional<std::string> kind;
  std::optional<std::string> model;
  // Stays unset for a starter, since options() takes --drop only when its caller allows it.
  std::optional<std::string> drop;
};

// Reads pairs from the front of `words` and leaves the stream at the task's own text, so it must
// run before rest(words). If an option is typed twice, the later value wins.
std::optional<Options> options(Words& words, bool drops, std::string_view form) {
  Options out;
  // Peeking after the white space decides whether to read on, so the first word without a dash
  // stays in the stream: "--kind codex fix it" leaves "fix it". At the end of the input the peek
  // matches no dash and the loop stops.
  for (std::string option; words >> std::ws, words.peek() == '-' && (words >> option);) {
    std::string value;
    // The comma says the line and then returns no options, since say itself has no value to
    // return. A caller that gets none must stop without a word, because the reason has been given.
    if (!(words >> value)) return say(L("%@ needs a value: %@.", {option, form})), std::nullopt;
    if (option == "--kind")
      out.kind = value;
    else if (option == "--model")
      out.model = value;
    else if (option == "--drop" && drops)
      out.drop = value;
    else
      return say(L("No option %@: %@.", {option, form})), std::nullopt;
  }
  return out;
}

// A dropped item as the terminal pastes it: a file URL, or its path.
std::optional<FrontPlace> droppedPlace(const std::string& word) {
  // Anything with "://" is taken as a URL and passed on unchanged. A bare path is made into a file
  // URL through set_path, which escapes what a URL can't hold, so a space becomes %20.
  if (word.find("://") != std::string::npos) return FrontPlace::dropped({word});
  boost::urls::url url;
  url.set_scheme("file");
  url.set_path(typedPath(word));
  return FrontPlace::dropped({std::string(url.buffer())});
}

void starter(Commands& c, Words& words) {
  std::string id, folder;
  // Without an id the command lists the starters instead, with the id padded to ten columns so
  // that the titles line up.
  if (!(words >> id)) {
    std::string lines = L("Starters: %@", {"starter <id> <folder> [--kind <kind>] [--model <id>] [words]"});
    for (const auto& each : VornKit::Starter::allCases())
      lines += fmt::format("\n  {:<10} {} — {}", each.id(), each.title(), each.ask());
    return say(lines);
  }
  // The folder may be missing; the word is then empty and it is up to the starter's plan whether
  // it can do without one.
  words >> folder;
  auto chosen = options(words, false, "starter <id> <folder> [--kind <kind>] [--model <id>] [words]");
  if (!chosen) return;
  // An unknown id gives no starter, and a starter whose needs aren't met gives no plan; both end
  // in the one message below.
  auto starter = VornKit::Starter::made(id);
  auto plan = starter ? starter->plan(rest(words), typedFolder(folder)) : std::nullopt;
  if (!plan) return say(L("No such starter, or it needs a folder and words: `starter` lists them."));
  // The outer optional says whether to change the model at all, the inner one what to set it to.
  // It stays empty unless --model was typed, so the starter's own model isn't cleared by accident.
  std::optional<std::optional<std::string>> model;
  if (chosen->model) model = chosen->model;
  plan->change(std::nullopt, chosen->kind, model);
  begin(c.port.model(), *plan);
}

void task(Commands& c, Words& words) {
  auto& model = c.port.model();
  // The folder is already resolved in the command's context when a handler whose form starts with
  // <folder> runs, so it is used here without a test.
  const auto& folder = *c.folder;
  auto chosen = options(words, true, "task <folder> [--kind <kind>] [--model <id>] [--drop <file>] <words>");
  if (!chosen) return;
  VornKit::TasksModel::TaskAsk ask{.folder = folder, .kind = chosen->kind, .model = chosen->model};
  std::optional<FrontPlace> dropped;
  if (chosen->drop) {
    // The dropped item is checked before anything is asked, so a wrong path ends the command with
    // no planner call made.
    dropped = droppedPlace(*chosen->drop);
    if (!dropped) return say(L("Nothing to drop: %@ isn't a file or folder here.", {*chosen->drop}));
    ask.dropped = true;
  }
  ask.text = rest(words);
  // The ask is copied into the lambda and completed there with the item and the place, hence
  // `mutable`; by then this function may have returned.
  withItemAndFront(model, ask.text, [weak = model.weak_from_this(), ask, dropped](auto item, auto front) mutable {
    auto model = weak.lock();
    if (!model) return;
    // A dropped item stands for the place in front and is what "this"
    // means: the person gave it on purpose, over whatever was selected.
    if (dropped) item = std::nullopt;
    ask.item = item;
    ask.front = dropped ? dropped : front;
    // A file in front (or dropped) is what "this" means when nothing else says so.
    std::optional<std::string> file;
    // "explain this" with no item and /p/a.txt in front gives that path. A folder in front gives
    // none, nor do words without "this".
    if (!item && ask.front && ask.front->isFile && This::said(ask.text)) file = ask.front->path;
    model->tasksModel().planTask(ask, [weak, ask, item, file](auto planned) {
      if (auto model = weak.lock()) startPlanned(*model, ask.text, item, file, planned);
    });
  });
}

void route(Commands& c, Words& words) {
  auto& model = c.port.model();
  auto text = rest(words);
  if (text.empty()) return say(L("Route what? route <words> lets the service pick the folder and the agent."));
  // Only the item goes along with the words: the place in front is ignored, since the service
  // picks the folder itself.
  withItemAndFront(model, text, [weak = model.weak_from_this(), text](auto item, auto) {
    auto model = weak.lock();
    if (!model) return;
    model->tasksModel().routeTask(text, item, [weak, text, item](auto route) {
      auto model = weak.lock();
      if (!model) return;
      if (!route) return say(L("No route: %@", {route.error().errorDescription()}));
      startIfPlaced(*model, VornKit::TaskPlan::from(text, *route, item));
    });
  });
}

// The words as they are, in that folder with that kind: no planner, no plan.
void start(Commands& c, Words& words) {
  std::string kind;
  words >> kind;
  auto prompt = rest(words);
  // One test covers both missing parts: without a kind there are no words left either, so the
  // prompt is empty in both cases.
  if (prompt.empty()) return say(L("Start what, where? start <folder> <kind> <words>."));
  auto& model = c.port.model();
  model.tasksModel().startTask(*c.folder, prompt, kind, [weak = model.weak_from_this()](auto got) {
    if (!got) return say(L("Not started: %@", {got.error().errorDescription()}));
    say(startedWords(*got));
    // This way in doesn't pass through `begin`, so the watching of tasks is asked for here, once
    // the start has succeeded.
    if (auto model = weak.lock()) model->tasksModel().watchTasks();
  });
}

void kinds(Commands& c, Words&) {
  // No set at all means it isn't known which kinds are ready. The kinds are then still listed, but
  // with words that claim no readiness.
  c.port.model().tasksModel().readyTaskKinds([](std::optional<std::set<std::string>> ready) {
    std::string listed;
    for (const auto& kind : VornKit::TasksModel::taskKinds(ready, std::nullopt))
      listed += (listed.empty() ? "" : ", ") + kindName(kind);
    if (listed.empty()) return say(L("No agent kind is ready for a task: set one up first."));
    say(ready ? L("Ready for a task: %@.", {listed})
              : L("Agent kinds for a task (which are ready isn't known): %@.", {listed}));
  });
}

void tasks(Commands& c, Words&) {
  auto& model = c.port.model();
  // The list is printed from the model's state after the refresh, so it has the same order and
  // numbers that the task commands go by.
  model.tasksModel().refreshTasks([weak = model.weak_from_this()] {
    if (auto model = weak.lock()) say(taskLines(*model));
  });
}

// Where one task stands now, as the service sums it up.
void recap(Commands& c, Words&) {
  // As with the folder, the task is resolved before a handler with a <task> form runs, so these
  // handlers use it without a test.
  const auto& task = c.task;
  c.port.model().tasksModel().recap(task->taskId, [](auto got) {
    if (!got) return say(L("No recap: %@", {got.error().errorDescription()}));
    std::vector<Line> page{
        {fmt::format("── {} · {}", got->taskId, VornShared::CoreWords::say(got->line)), Line::Look::heading}};
    page.push_back({"  " + (got->agent.empty() ? L("No agent yet in %@", {got->folder})
                                               : L("%@ in %@", {got->agent, got->folder}))});
    page.push_back({"  " + L("%lld changed", {got->changed}) + (got->failed ? " · " + L("failed") : "")});
    if (got->open) page.push_back({L("open %@ opens %@.", {got->taskId, *got->open}), Line::Look::quiet});
    // The undo hint is given only for a task that is done, because `undo` turns down one in any
    // other state.
    if (got->state == TaskRecap::State::done && got->undo)
      page.push_back({L("undo %@ puts the folder back as it was before the task.", {got->taskId}), Line::Look::quiet});
    showPage(std::move(page));
  });
}

void retry(Commands& c, Words&) {
  // The task's state isn't checked first; one that can't be retried comes back as an error and is
  // said.
  c.port.model().tasksModel().retryTask(c.task->taskId, [](auto got) {
    if (!got) return say(L("Not retried: %@", {got.error().errorDescription()}));
    say(got->agent.empty() ? L("Started %@ again with a new agent.", {got->taskId})
                           : L("Started %@ again with %@.", {got->taskId, got->agent}));
  });
}

void changes(Commands& c, Words&) {
  const auto& task = c.task;
  c.port.model().tasksModel().taskChanges(task->taskId, [id = task->taskId](auto changes) {
    if (!changes) return say(L("No changes: %@", {changes.error().errorDescription()}));
    std::vector<Line> page{{"── " + L("%@ changed in %@", {id, changes->folder}), Line::Look::heading}};
    // Counts the files as their lines are made. The numbers match those changedPath accepts, since
    // both go by the order of taskChanges, and the count later decides whether the `diff` hint is
    // worth showing.
    std::size_t n = 0;
    for (const auto& change : changes->changes)
      page.push_back({fmt::format("  {}. {:<8} {}", ++n, change.how, change.path)});
    if (changes->changes.empty()) page.push_back({"  " + L("Nothing changed."), Line::Look::quiet});
    if (changes->note) page.push_back({VornShared::CoreWords::say(*changes->note), Line::Look::quiet});
    if (n > 0) page.push_back({L("diff %@ <number> shows a file's diff.", {id}), Line::Look::quiet});
    showPage(std::move(page));
  });
}

void diff(Commands& c, Words& words) {
  auto& model = c.port.model();
  const auto& task = c.task;
  std::string which;
  words >> which;
  // Two requests in a row: the word is turned into a path, then that path's diff is fetched. The
  // model is locked anew in each reply, because it may have gone in between.
  changedPath(model, task->taskId, which, [weak = model.weak_from_this(), id = task->taskId](const std::string& path) {
    auto model = weak.lock();
    if (!model) return;
    model->tasksModel().taskDiff(id, path, [weak, id](auto diff) {
      auto model = weak.lock();
      if (!model) return;
      if (!diff) return say(L("No diff: %@", {diff.error().errorDescription()}));
      auto& tasks = model->tasksModel();
      // The fresh diff is handed to the review before its comments are read below. The review may
      // drop some of them, and the other order would put dropped comments on the page.
      if (auto dropped = tasks.reviewRead(*diff, id)) say(VornKit::ReviewWords::dropped(dropped));
      showPage(diffPage(*diff, tasks.comments(id)));
    });
  });
}

void open(Commands& c, Words&) {
  const auto& task = c.task;
  if (!task->open) return say(L("%@ points at nothing to open.", {task->taskId}));
  // The decision is made before anything is launched and also gives the path to use, so a file
  // that would run or install something never gets to the opener itself.
  auto decided = VornKit::TaskOpen::decide(*task->open);
  if (decided.how == VornKit::TaskOpen::How::open) return openOnDesktop(decided.path, L("Opening %@.", {decided.path}));
  // Something that would run is only shown in its folder.
  openOnDesktop(std::filesystem::path(decided.path).parent_path().string(),
                L("Showing %@ in its folder: it isn't opened, as it would run or install something.", {decided.path}));
}

void undoTask(Commands& c, Words& words) {
  auto& model = c.port.model();
  const auto& task = c.task;
  auto choice = rest(words);
  // Listing only reads, so it comes before the checks on the task's state and works on a running
  // task too.
  if (choice == "files") return undoFiles(model, *task);
  std::istringstream chosen(choice);
  std::string how;
  chosen >> how;
  // Any other first word is refused here, before a request is made, so a typing slip such as "kep"
  // can't fall through to a plain undo.
  if (!how.empty() && how != "keep" && how != "anyway")
    return say(
        L("undo %@ takes keep, anyway [file…] or files, not “%@”.", {task->taskId, utf8::without_controls(how)}));
  if (task->state != TaskRecap::State::done) return say(VornKit::UndoWords::whileWorking());
  // The task offers no undo, so the reason is asked for. The reason may be missing as well, and
  // the sentence then ends with a plain full stop.
  if (!task->undo)
    return model.tasksModel().undoWhyNot(*task, [](std::optional<std::string> why) {
      say(VornKit::UndoWords::off() + (why ? ": " + VornShared::CoreWords::say(*why) : "."));
    });
  undo(model, *task, choice);
}

// The folder put back as the service does by default: no questions, others' changes kept.
void restore(Commands& c, Words&) {
  const auto& task = c.task;
  // Unlike `undo`, this checks neither the task's state nor whether it offers an undo; a refusal
  // arrives as the error said below.
  c.port.model().tasksModel().restore(task->taskId, [id = task->taskId](auto got) {
    if (!got) return say(L("Not put back: %@", {got.error().errorDescription()}));
    // The service keeps what others changed, and says nothing of it.
    say(got->restored.empty() ? L("Nothing put back: what others changed stays (undo %@ anyway puts it back).", {id})
                              : VornKit::UndoWords::done(*got, {}));
    for (const auto& cannot : got->cannotUndo) say(VornKit::UndoWords::cannot(cannot));
  });
}

void dismissTask(Commands& c, Words&) { c.port.model().tasksModel().dismissTask(c.task->taskId); }

// Each row gives the name, the form, the help line and the handler. Handlers rely on their form:
// one starting with <folder> or <task> uses c.folder or c.task untested, so changing a form means
// checking its handler.
const Command kTasks[] = {
    {"starter", "[<id> <folder> [--kind <kind>] [--model <id>] [words]]",
     "start a ready-made task, with another agent kind or model; alone: list them", starter},
    {"task", "<folder> [--kind <kind>] [--model <id>] [--drop <file>] <words>",
     "plan a task in that folder with the service's planner and start it (“this” is the item meant; --drop: an "
     "item dropped on the app)",
     task},
    {"route", "<words>", "let the service pick the folder and the agent kind, and start the task", route},
    {"start", "<folder> <kind> <words>", "start the words as they are, without the planner", start},
    {"kinds", "", "the agent kinds ready for a task", kinds},
    {"tasks", "", "list the tasks", tasks},
    {"recap", "<task>", "where one task stands now", recap},
    {"retry", "<task>", "start a failed task again", retry},
    {"changes", "<task>", "the files a task changed, numbered", changes},
    {"diff", "<task> <file>", "one changed file's diff (its number in changes, or its path)", diff},
    {"open", "<task>", "open what a finished task points at (only shown when it would run)", open},
    {"undo", "<task> [keep|anyway [file…]|files]",
     "put the task's folder back (keep or undo others' changes; files: what it puts back), or say why not", undoTask},
    {"restore", "<task>", "put the task's folder back at once, as the service does by default", restore},
    {"dismiss", "<task>", "forget a task", dismissTask},
};

}  // namespace

// The span points into a constant array that lives as long as the program, so callers may keep it.
std::span<const Command> taskCommands() { return kTasks; }

}  // namespace VornApp

/*
 * Drafts the split of a goal into parts, starts it as a run, and follows and acts on runs. One
 * draft is kept in the tasks model: split fills it, the part actions edit it in place and show it
 * again, and conduct sends it off. The run commands find a run by number or id in the model's
 * list, ask the service, and show a page when the reply comes. Handlers for actions return a bool,
 * true once they have dealt with the line themselves, mistakes included.
 */
#include "conductor.h"

#include "diff_page.h"

#include "vornshared/models/conductor_words.h"
#include "vornshared/words/words.h"
#include "vornshared/words/localized.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <optional>

namespace VornApp {

using VornShared::L;

using VornKit::AppModel;
using VornKit::ConductorDraft;
using VornShared::ConductorRun;
namespace Words_ = VornShared::ConductorWords;

namespace {

// Parts are shown numbered from 1, the numbers the part commands take. A part without words is
// marked risky, and so is the reason from whyNot.
void showDraft(const ConductorDraft& d) {
  std::vector<Line> page{{"── " + d.goal + " · " + d.name, Line::Look::heading}};
  if (d.note) page.push_back({VornShared::CoreWords::say(*d.note), Line::Look::quiet});
  for (std::size_t i = 0; i < d.parts.size(); ++i) {
    const auto& part = d.parts[i];
    page.push_back({fmt::format("  {}. {}{}", i + 1, L("%@ in %@", {part.kind, part.folder}),
                                part.after.empty() ? "" : L(" · after %@", {Words_::numbers(part.after)})),
                    Line::Look::name});
    if (!part.title.empty()) page.push_back({"     " + part.title});
    page.push_back({"     " + (part.instruction.empty() ? L("(no words yet)") : part.instruction),
                    part.instruction.empty() ? Line::Look::risky : Line::Look::plain});
  }
  if (auto branch = d.firstBranch()) page.push_back({L("Part 1 works on the branch %@.", {*branch})});
  for (const auto& note : d.notes) page.push_back({VornShared::CoreWords::say(note), Line::Look::check});
  if (auto why = d.whyNot()) page.push_back({*why, Line::Look::risky});
  // Notes can be overridden and so change the hint to “conduct yes”; a reason from whyNot can't,
  // since conduct stops at it with or without yes.
  page.push_back({L(d.notes.empty() ? "part … edits it · conduct starts it" : "conduct yes starts it all the same"),
                  Line::Look::quiet});
  showPage(std::move(page));
}

// The whole rest of the line is the goal, so it needs no quotes. The draft is shown when the reply
// comes; a failure is only said.
void split(Commands& c, Words& words) {
  auto goal = rest(words);
  if (goal.empty()) return say(L("Split what? split <goal> proposes its parts."));
  c.port.model().tasksModel().splitGoal(goal, std::nullopt, [](auto got) {
    if (!got) return say(L("No split: %@", {got.error().errorDescription()}));
    showDraft(*got);
  });
}

// The split drafted, kept by the model; says so when there is none.
ConductorDraft* drafted(Commands& c) {
  auto& draft = c.port.model().tasksModel().conductorDraft;
  if (!draft) say(L("No split drafted: split <goal> makes one."));
  return draft ? &*draft : nullptr;
}

void parts(Commands& c, Words&) {
  if (auto* draft = drafted(c)) showDraft(*draft);
}

// The draft's part a word numbers, counted from 0; says so when none is.
std::optional<std::ptrdiff_t> partIndex(const ConductorDraft& d, const std::string& word) {
  auto n = number(word);
  if (!n || *n < 1 || *n > d.parts.size()) {
    say(L("No part %@: the parts are 1 to %lld.", {word, d.parts.size()}));
    return std::nullopt;
  }
  return static_cast<std::ptrdiff_t>(*n - 1);
}

bool partAdd(Commands& c, Words&) {
  auto* d = drafted(c);
  if (!d) return true;
  // Checked before adding, so a split at mostParts is left as it is.
  if (d->parts.size() >= ConductorDraft::mostParts)
    return say(L("A split has %lld parts at most.", {ConductorDraft::mostParts})), true;
  d->add();
  showDraft(*d);
  return true;
}

bool partDrop(Commands& c, Words& words) {
  auto* d = drafted(c);
  if (!d) return true;
  std::string which;
  words >> which;
  if (auto at = partIndex(*d, which)) {
    d->drop(*at);
    showDraft(*d);
  }
  return true;
}

// The first number waits for the second: “part wait 3 1” makes index 2 wait for index 0. Each
// number is checked before the next, so a line with two wrong ones gets a single message.
bool partWait(Commands& c, Words& words) {
  auto* d = drafted(c);
  if (!d) return true;
  std::string waiting, on;
  words >> waiting >> on;
  auto at = partIndex(*d, waiting);
  if (!at) return true;
  auto before = partIndex(*d, on);
  if (!before) return true;
  if (*at == *before) return say(L("A part can't wait for itself.")), true;
  d->toggleWait(*at, *before);
  showDraft(*d);
  return true;
}

// Sets one of the numbered part's texts to the words after it.
bool editPart(Commands& c, Words& words, std::string VornShared::ConductorPlan::*field) {
  auto* d = drafted(c);
  if (!d) return true;
  std::string which;
  words >> which;
  auto at = partIndex(*d, which);
  if (!at) return true;
  auto value = rest(words);
  // The one case that returns false: nothing has been said or changed, and the missing words are
  // left to the caller to report.
  if (value.empty()) return false;
  d->parts[*at].*field = value;
  d->notes.clear();  // an edit outlives no note given for the draft before it
  showDraft(*d);
  return true;
}

bool partSays(Commands& c, Words& words) { return editPart(c, words, &VornShared::ConductorPlan::instruction); }
bool partTitle(Commands& c, Words& words) { return editPart(c, words, &VornShared::ConductorPlan::title); }
bool partKind(Commands& c, Words& words) { return editPart(c, words, &VornShared::ConductorPlan::kind); }
// The folder as the row's check resolved it, after the part's number.
bool partFolder(Commands& c, Words& words) {
  // Puts the line back together as editPart reads it, number first, with the resolved folder in
  // place of the typed one: “2” and “/src/app” become “2 /src/app”.
  Words numbered(rest(words) + " " + *c.folder);
  return editPart(c, numbered, &VornShared::ConductorPlan::folder);
}

// “<n>” in a name is matched literally: part puts it in place of the typed number before looking
// the action up, so the spelling here and there must agree.
const Action kPartActions[] = {
    {"add", "", "a part like the last one", partAdd},
    {"drop", "<n>", "drop part n", partDrop},
    {"wait", "<n> <m>", "part n waits for part m (again: no longer)", partWait},
    {"<n> says", "<words>", "what part n's agent is told", partSays},
    {"<n> title", "<words>", "its title", partTitle},
    {"<n> kind", "<kind>", "the agent kind that does it", partKind},
    {"<n> folder", "<folder>", "the folder it works in", partFolder},
};

// Accepts two word orders. “part drop 2” finds its action by the first word, while “part 2 says …”
// starts with a number, so the second word is looked up as “<n> says”.
void part(Commands& c, Words& words) {
  std::string first;
  words >> first;
  if (number(first)) {
    std::string field;
    words >> field;
    if (const Action* action = findAction(kPartActions, "<n> " + field))
      return runAction(c, "part", *action, words, first);
    return say(L("part <n> takes says, title, kind or folder: help part lists them."));
  }
  if (const Action* action = findAction(kPartActions, first)) return runAction(c, "part", *action, words);
  say(L("part takes add, drop, wait or a part's number: help part lists them."));
}

// Starts the draft unless whyNot gives a reason. The service may still answer without a run, and
// then the draft is shown again for the person to look at.
void conduct(Commands& c, Words& words) {
  std::string yes;
  words >> yes;
  auto* draft = drafted(c);
  if (!draft) return;
  if (auto why = draft->whyNot()) return say(*why);
  auto& tasks = c.port.model().tasksModel();
  tasks.startSplit(*draft, yes == "yes", [weak = tasks.weak_from_this()](auto got) {
    if (!got) return say(L("Not started: %@", {got.error().errorDescription()}));
    if (got->runId) return say(L("Started the run %@: runs shows it.", {*got->runId}));
    // Neither an error nor a run id: the draft is read afresh from the model, as the one passed in
    // may have been replaced while waiting.
    if (auto tasks = weak.lock(); tasks && tasks->conductorDraft) showDraft(*tasks->conductorDraft);
  });
}

// Accepts the number shown by runs or the full run id. Returns a copy, so callers can keep it for
// a callback after the model's list has changed. When nothing matches, the message depends on
// whether there are any runs at all.
std::optional<ConductorRun> namedRun(const AppModel& model, Words& words) {
  std::string which;
  words >> which;
  const auto& tasks = model.tasksModel();
  for (const auto& run : tasks.conductor.get())
    if (auto n = tasks.runNumber(run.runId); which == run.runId || (n && which == std::to_string(*n))) return run;
  say(L(tasks.conductor.get().empty() ? "No run: split <goal> and conduct start one."
                                      : "No such run: runs lists them."));
  return std::nullopt;
}

void runs(Commands& c, Words&) {
  auto& model = c.port.model();
  // The page is built only after the refresh finishes, so it shows the list as the model holds it
  // then.
  model.tasksModel().refreshConductor([weak = model.weak_from_this()] {
    if (auto model = weak.lock()) showPage(runsPage(model->tasksModel(), model->tasksModel().conductor.get()));
  });
}

// The run's changes, each with its project's root, in the order listed.
using Change = std::pair<std::string, VornShared::ConductorChanges::Project::Change>;
// Puts all projects' changes in one list, in the order runChanges numbers them. With two changes
// in the first project and three in the second, file 4 is index 3, the second project's second
// change.
std::vector<Change> flat(const VornShared::ConductorChanges& changes) {
  std::vector<Change> out;
  for (const auto& project : changes.projects)
    for (const auto& change : project.changes) out.emplace_back(project.root, change);
  return out;
}

// What an action on a run shows once the service took it: the runs again.
std::function<void(AppModel::Outcome<VornKit::Ignored>)> showingRuns(AppModel& model) {
  return [weak = model.weak_from_this()](auto got) {
    if (!got) return say(got.error().errorDescription());
    if (auto model = weak.lock()) showPage(runsPage(model->tasksModel(), model->tasksModel().conductor.get()));
  };
}

// The run's part the next word numbers; says so when it has none.
std::optional<ConductorRun::Part> namedPart(const ConductorRun& run, Words& words) {
  std::string which;
  words >> which;
  for (const auto& part : run.parts)
    if (std::to_string(part.part) == which) return part;
  say(L("No part %@ in this run.", {which}));
  return std::nullopt;
}

// Starts the named run's named part as `start` does, then shows the runs.
bool startPart(Commands& c, Words& words,
               void (VornKit::TasksModel::*start)(const ConductorRun&, const ConductorRun::Part&,
                                                  std::function<void(AppModel::Outcome<VornKit::Ignored>)>)) {
  auto& model = c.port.model();
  auto chosen = namedRun(model, words);
  if (!chosen) return true;
  if (auto part = namedPart(*chosen, words)) (model.tasksModel().*start)(*chosen, *part, showingRuns(model));
  return true;
}

bool runRetry(Commands& c, Words& words) { return startPart(c, words, &VornKit::TasksModel::retryPart); }
bool runAnyway(Commands& c, Words& words) { return startPart(c, words, &VornKit::TasksModel::startPartAnyway); }

bool runTogether(Commands& c, Words& words) {
  auto& model = c.port.model();
  if (auto chosen = namedRun(model, words)) model.tasksModel().bringTogether(*chosen, showingRuns(model));
  return true;
}

// Makes no use of a reply: the run is dismissed and the message follows at once. The name can
// still be read after that because chosen is a copy.
bool runDismiss(Commands& c, Words& words) {
  auto& model = c.port.model();
  auto chosen = namedRun(model, words);
  if (!chosen) return true;
  model.tasksModel().dismissRun(*chosen);
  say(L("Dismissed the run %@.", {chosen->name}));
  return true;
}

bool runChanges(Commands& c, Words& words) {
  auto& model = c.port.model();
  auto chosen = namedRun(model, words);
  if (!chosen) return true;
  model.tasksModel().conductorChanges(*chosen, [name = chosen->name](auto got) {
    if (!got) return say(L("No changes: %@", {got.error().errorDescription()}));
    std::vector<Line> page{{"── " + name + " changed", Line::Look::heading}};
    // Counted across all projects and not restarted for each, since “run … diff <n>” takes a
    // single number for the whole run.
    std::size_t n = 0;
    for (const auto& project : got->projects) {
      page.push_back({fmt::format("{} on {}", project.name, project.branch), Line::Look::name});
      for (const auto& change : project.changes)
        page.push_back({fmt::format("  {}. {:<8} {}", ++n, change.how, change.path)});
    }
    if (n == 0) page.push_back({L("  Nothing changed."), Line::Look::quiet});
    showPage(std::move(page));
  });
  return true;
}

// Asks for the run's changes again and picks the numbered file from that reply, then asks for its
// diff. The number is thus matched to the list as it is now, not to the page shown earlier.
bool runDiff(Commands& c, Words& words) {
  auto& model = c.port.model();
  auto chosen = namedRun(model, words);
  if (!chosen) return true;
  std::string which;
  words >> which;
  auto n = number(which);
  if (!n) return say(L("run <run> diff <n> takes the file's number in run <run> changes.")), true;
  model.tasksModel().conductorChanges(*chosen, [weak = model.weak_from_this(), run = *chosen, n = *n](auto got) {
    auto model = weak.lock();
    if (!model) return;
    if (!got) return say(L("No changes: %@", {got.error().errorDescription()}));
    auto all = flat(*got);
    // Zero is refused here as well, before n - 1 is used as an index below.
    if (n < 1 || n > all.size()) return say(L("No file %lld: the run changed %lld.", {n, all.size()}));
    model->tasksModel().conductorDiff(run, all[n - 1].first, all[n - 1].second.path, [](auto diff) {
      if (!diff) return say(L("No diff: %@", {diff.error().errorDescription()}));
      showPage(diffPage(*diff, {}));
    });
  });
  return true;
}

const Action kRunActions[] = {
    {"<run> retry", "<part>", "start a failed part again", runRetry},
    {"<run> anyway", "<part>", "start a part whose earlier parts didn't finish", runAnyway},
    {"<run> together", "", "bring the parts' branches together", runTogether},
    {"<run> changes", "", "what the run changed, numbered", runChanges},
    {"<run> diff", "<n>", "one changed file's diff", runDiff},
    {"<run> dismiss", "", "forget the run", runDismiss},
};

// “run 2” shows that run alone; “run 2 retry 1” looks up “<run> retry” in the table. With no word
// at all, namedRun finds no match and says so.
void run(Commands& c, Words& words) {
  std::string which, action;
  words >> which >> action;
  if (action.empty()) {
    // namedRun reads from a stream of words, and the name has already been taken from the line, so
    // it gets a small one of its own.
    Words named(which);
    if (auto chosen = namedRun(c.port.model(), named)) showPage(runsPage(c.port.model().tasksModel(), {*chosen}));
    return;
  }
  if (const Action* found = findAction(kRunActions, "<run> " + action))
    return runAction(c, "run", *found, words, which);
  say(L("run <run> takes retry, anyway, together, changes, diff or dismiss: help run lists them."));
}

const Command kConductor[] = {
    {"split", "<goal>", "propose parts of a goal for several agents", split},
    {"parts", "", "the split drafted", parts},
    {"part", "<edit>", "change the drafted split", part, kPartActions},
    {"conduct", "[yes]", "start the drafted split (yes: despite the notes)", conduct},
    {"runs", "", "the runs: their parts, agents, states, changes and bringing them together", runs},
    {"run", "<run> <action>", "act on a run", run, kRunActions},
};

}  // namespace

// Used for the whole list and for one run passed alone. The number comes from the tasks model and
// not from the position in runs, so a run shown alone as 3 is still the 3 that other commands
// accept.
std::vector<Line> runsPage(const VornKit::TasksModel& tasks, const std::vector<ConductorRun>& runs) {
  std::vector<Line> page;
  if (runs.empty()) return {{L("No run: split <goal> and conduct start one."), Line::Look::quiet}};
  for (const auto& run : runs) {
    // A run is listed before it is shown, so it has its number; its id stands in otherwise.
    const auto number = tasks.runNumber(run.runId);
    const auto n = number ? std::to_string(*number) : run.runId;
    page.push_back({fmt::format("── {}. {} · {}", n, run.goal, Words_::summary(run)), Line::Look::heading});
    for (const auto& part : run.parts) {
      // The first match decides: a blocked part is risky whatever its state, and only then are
      // done and needs_you looked at. Any other state is plain.
      auto look = part.state == "failed" || part.blocked ? Line::Look::risky
                  : part.state == "done"                 ? Line::Look::low
                  : part.state == "needs_you"            ? Line::Look::check
                                                         : Line::Look::plain;
      // Carries the part's number and the run's count of parts, from which tag words the start of
      // the line.
      const VornShared::ConductorMark mark{run.runId, run.goal, part.part, static_cast<std::int64_t>(run.parts.size())};
      page.push_back(
          {fmt::format("  {} · {}{} · {} · {} · {}", Words_::tag(mark),
                       part.title.empty() ? part.instruction : part.title, part.agent ? " · " + *part.agent : "",
                       part.kind, Words_::line(part), L("%lld changed", {part.changed})),
           look});
      if (part.tree)
        page.push_back(
            {"     " + (part.branch ? L("in %@ on %@", {*part.tree, *part.branch}) : L("in %@", {*part.tree})),
             Line::Look::quiet});
    }
    for (const auto& project : run.projects) {
      // Three cases in order: words from together when it has any, else the command to type if the
      // project is ready, else that it isn't. Only the middle one is marked to check, as it alone
      // waits for the person.
      auto together = Words_::together(project);
      page.push_back({fmt::format("  {} → {}: {}", project.name, project.branch,
                                  together        ? *together
                                  : project.ready ? L("ready: run %@ together", {n})
                                                  : L("not ready to bring together")),
                      project.ready && !together ? Line::Look::check : Line::Look::quiet});
    }
  }
  return page;
}

std::span<const Command> conductorCommands() { return kConductor; }

}  // namespace VornApp

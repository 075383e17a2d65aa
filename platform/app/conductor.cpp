#include "conductor.h"

#include "diff_page.h"

#include "vornshared/models/conductor_words.h"
#include "vornshared/words/words.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <optional>

namespace VornApp {

using VornKit::AppModel;
using VornKit::ConductorDraft;
using VornShared::ConductorRun;
namespace Words_ = VornShared::ConductorWords;

namespace {

void showDraft(const ConductorDraft& d) {
  std::vector<Line> page{{"── " + d.goal + " · " + d.name, Line::Look::heading}};
  if (d.note) page.push_back({VornShared::CoreWords::say(*d.note), Line::Look::quiet});
  for (std::size_t i = 0; i < d.parts.size(); ++i) {
    const auto& part = d.parts[i];
    page.push_back({fmt::format("  {}. {} in {}{}", i + 1, part.kind, part.folder,
                                part.after.empty() ? "" : " · after " + Words_::numbers(part.after)),
                    Line::Look::name});
    if (!part.title.empty()) page.push_back({"     " + part.title});
    page.push_back({"     " + (part.instruction.empty() ? "(no words yet)" : part.instruction),
                    part.instruction.empty() ? Line::Look::risky : Line::Look::plain});
  }
  if (auto branch = d.firstBranch()) page.push_back({"Part 1 works on the branch " + *branch + "."});
  for (const auto& note : d.notes) page.push_back({VornShared::CoreWords::say(note), Line::Look::check});
  if (auto why = d.whyNot()) page.push_back({*why, Line::Look::risky});
  page.push_back({d.notes.empty() ? "part … edits it · conduct starts it" : "conduct yes starts it all the same",
                  Line::Look::quiet});
  showPage(std::move(page));
}

void split(Commands& c, Words& words) {
  auto goal = rest(words);
  if (goal.empty()) return say("Split what? split <goal> proposes its parts.");
  c.port.model().tasksModel().splitGoal(goal, std::nullopt, [](auto got) {
    if (!got) return say("No split: " + got.error().errorDescription());
    showDraft(*got);
  });
}

// The split drafted, kept by the model; says so when there is none.
ConductorDraft* drafted(Commands& c) {
  auto& draft = c.port.model().tasksModel().conductorDraft;
  if (!draft) say("No split drafted: split <goal> makes one.");
  return draft ? &*draft : nullptr;
}

void parts(Commands& c, Words&) {
  if (auto* draft = drafted(c)) showDraft(*draft);
}

std::vector<std::string> partActions() {
  return {"part add                    a part like the last one",
          "part drop <n>               drop part n",
          "part wait <n> <m>           part n waits for part m (again: no longer)",
          "part <n> says <words>       what part n's agent is told",
          "part <n> title <words>      its title",
          "part <n> kind <kind>        the agent kind that does it",
          "part <n> folder <folder>    the folder it works in"};
}

void part(Commands& c, Words& words) {
  auto* draft = drafted(c);
  if (!draft) return;
  auto& d = *draft;
  std::string first, second;
  words >> first;
  auto index = [&](const std::string& word) -> std::optional<std::ptrdiff_t> {
    auto n = number(word);
    if (!n || *n < 1 || *n > d.parts.size()) {
      say(fmt::format("No part {}: the parts are 1 to {}.", word, d.parts.size()));
      return std::nullopt;
    }
    return static_cast<std::ptrdiff_t>(*n - 1);
  };
  if (first == "add") {
    if (d.parts.size() >= ConductorDraft::mostParts)
      return say(fmt::format("A split has {} parts at most.", ConductorDraft::mostParts));
    d.add();
  } else if (first == "drop") {
    words >> second;
    auto at = index(second);
    if (!at) return;
    d.drop(*at);
  } else if (first == "wait") {
    std::string third;
    words >> second >> third;
    auto at = index(second);
    if (!at) return;
    auto on = index(third);
    if (!on) return;
    if (*at == *on) return say("A part can't wait for itself.");
    d.toggleWait(*at, *on);
  } else if (auto at = number(first)) {
    auto i = index(first);
    if (!i) return;
    words >> second;
    auto value = rest(words);
    auto& edited = d.parts[*i];
    if (value.empty()) return say(fmt::format("part {} {} takes words after it.", first, second));
    if (second == "says")
      edited.instruction = value;
    else if (second == "title")
      edited.title = value;
    else if (second == "kind")
      edited.kind = value;
    else if (second == "folder")
      edited.folder = value;
    else
      return say("part <n> takes says, title, kind or folder: help part lists them.");
    d.notes.clear();  // an edit outlives no note given for the draft before it
  } else {
    return say("part takes add, drop, wait or a part's number: help part lists them.");
  }
  showDraft(d);
}

void conduct(Commands& c, Words& words) {
  std::string yes;
  words >> yes;
  auto* draft = drafted(c);
  if (!draft) return;
  if (auto why = draft->whyNot()) return say(*why);
  auto& tasks = c.port.model().tasksModel();
  tasks.startSplit(*draft, yes == "yes", [weak = tasks.weak_from_this()](auto got) {
    if (!got) return say("Not started: " + got.error().errorDescription());
    if (got->runId) return say(fmt::format("Started the run {}: runs shows it.", *got->runId));
    if (auto tasks = weak.lock(); tasks && tasks->conductorDraft) showDraft(*tasks->conductorDraft);
  });
}

std::optional<ConductorRun> namedRun(const AppModel& model, Words& words) {
  std::string which;
  words >> which;
  const auto& runs = model.tasksModel().conductor.get();
  for (std::size_t i = 0; i < runs.size(); ++i)
    if (which == runs[i].runId || which == std::to_string(i + 1)) return runs[i];
  say(runs.empty() ? "No run: split <goal> and conduct start one." : "No such run: runs lists them.");
  return std::nullopt;
}

void runs(Commands& c, Words&) {
  auto& model = c.port.model();
  model.tasksModel().refreshConductor([weak = model.weak_from_this()] {
    if (auto model = weak.lock()) showPage(runsPage(model->tasksModel().conductor.get()));
  });
}

std::vector<std::string> runActions() {
  return {"run <run> retry <part>      start a failed part again",
          "run <run> anyway <part>     start a part whose earlier parts didn't finish",
          "run <run> together          bring the parts' branches together",
          "run <run> changes           what the run changed, numbered",
          "run <run> diff <n>          one changed file's diff",
          "run <run> dismiss           forget the run"};
}

// The run's changes, each with its project's root, in the order listed.
using Change = std::pair<std::string, VornShared::ConductorChanges::Project::Change>;
std::vector<Change> flat(const VornShared::ConductorChanges& changes) {
  std::vector<Change> out;
  for (const auto& project : changes.projects)
    for (const auto& change : project.changes) out.emplace_back(project.root, change);
  return out;
}

void run(Commands& c, Words& words) {
  auto& model = c.port.model();
  auto& tasks = model.tasksModel();
  auto chosen = namedRun(model, words);
  if (!chosen) return;
  std::string action, which;
  words >> action >> which;
  auto partOf = [&]() -> std::optional<ConductorRun::Part> {
    for (const auto& part : chosen->parts)
      if (std::to_string(part.part) == which) return part;
    say(fmt::format("No part {} in this run.", which));
    return std::nullopt;
  };
  auto refreshed = [weak = model.weak_from_this()](auto got) {
    if (!got) return say(got.error().errorDescription());
    if (auto model = weak.lock()) showPage(runsPage(model->tasksModel().conductor.get()));
  };
  if (action.empty()) return showPage(runsPage({*chosen}));
  if (action == "retry") {
    if (auto part = partOf()) tasks.retryPart(*chosen, *part, refreshed);
  } else if (action == "anyway") {
    if (auto part = partOf()) tasks.startPartAnyway(*chosen, *part, refreshed);
  } else if (action == "together") {
    tasks.bringTogether(*chosen, refreshed);
  } else if (action == "dismiss") {
    tasks.dismissRun(*chosen);
    say(fmt::format("Dismissed the run {}.", chosen->name));
  } else if (action == "changes") {
    tasks.conductorChanges(*chosen, [name = chosen->name](auto got) {
      if (!got) return say("No changes: " + got.error().errorDescription());
      std::vector<Line> page{{"── " + name + " changed", Line::Look::heading}};
      std::size_t n = 0;
      for (const auto& project : got->projects) {
        page.push_back({fmt::format("{} on {}", project.name, project.branch), Line::Look::name});
        for (const auto& change : project.changes)
          page.push_back({fmt::format("  {}. {:<8} {}", ++n, change.how, change.path)});
      }
      if (n == 0) page.push_back({"  Nothing changed.", Line::Look::quiet});
      showPage(std::move(page));
    });
  } else if (action == "diff") {
    auto n = number(which);
    if (!n) return say("run <run> diff <n> takes the file's number in run <run> changes.");
    tasks.conductorChanges(*chosen, [weak = model.weak_from_this(), run = *chosen, n = *n](auto got) {
      auto model = weak.lock();
      if (!model) return;
      if (!got) return say("No changes: " + got.error().errorDescription());
      auto all = flat(*got);
      if (n < 1 || n > all.size()) return say(fmt::format("No file {}: the run changed {}.", n, all.size()));
      model->tasksModel().conductorDiff(run, all[n - 1].first, all[n - 1].second.path, [](auto diff) {
        if (!diff) return say("No diff: " + diff.error().errorDescription());
        showPage(diffPage(*diff, {}));
      });
    });
  } else {
    say("run <run> takes retry, anyway, together, changes, diff or dismiss: help run lists them.");
  }
}

const Command kConductor[] = {
    {"split", "<goal>", "propose parts of a goal for several agents", split},
    {"parts", "", "the split drafted", parts},
    {"part", "<edit>", "change the drafted split", part, partActions},
    {"conduct", "[yes]", "start the drafted split (yes: despite the notes)", conduct},
    {"runs", "", "the runs: their parts, agents, states, changes and bringing them together", runs},
    {"run", "<run> <action>", "act on a run", run, runActions},
};

}  // namespace

std::vector<Line> runsPage(const std::vector<ConductorRun>& runs) {
  std::vector<Line> page;
  if (runs.empty()) return {{"No run: split <goal> and conduct start one.", Line::Look::quiet}};
  std::size_t n = 0;
  for (const auto& run : runs) {
    page.push_back({fmt::format("── {}. {} · {}", ++n, run.goal, Words_::summary(run)), Line::Look::heading});
    for (const auto& part : run.parts) {
      auto look = part.state == "failed" || part.blocked ? Line::Look::risky
                  : part.state == "done"                 ? Line::Look::low
                  : part.state == "needs_you"            ? Line::Look::check
                                                         : Line::Look::plain;
      const VornShared::ConductorMark mark{run.runId, run.goal, part.part, static_cast<std::int64_t>(run.parts.size())};
      page.push_back({fmt::format("  {} · {}{} · {} · {} · {} changed", Words_::tag(mark),
                                  part.title.empty() ? part.instruction : part.title,
                                  part.agent ? " · " + *part.agent : "", part.kind, Words_::line(part), part.changed),
                      look});
      if (part.tree)
        page.push_back({"     in " + *part.tree + (part.branch ? " on " + *part.branch : ""), Line::Look::quiet});
    }
    for (const auto& project : run.projects) {
      auto together = Words_::together(project);
      page.push_back({fmt::format("  {} → {}: {}", project.name, project.branch,
                                  together        ? *together
                                  : project.ready ? fmt::format("ready: run {} together", n)
                                                  : "not ready to bring together"),
                      project.ready && !together ? Line::Look::check : Line::Look::quiet});
    }
  }
  return page;
}

std::span<const Command> conductorCommands() { return kConductor; }

}  // namespace VornApp

#include "cloud.h"

#include "say.h"
#include "tasks.h"

#include "vornkit/cloud/cloud_auto_words.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>

namespace VornApp {

using VornKit::AppModel;
using VornKit::CloudModel;
using VornKit::CloudSource;
using VornShared::Entry;

namespace {

// "1 project", "2 projects".
std::string counted(std::size_t count, std::string_view one) {
  return fmt::format("{} {}{}", count, one, count == 1 ? "" : "s");
}

}  // namespace

std::string cloudLine(const VornKit::CloudStatus& status) {
  // The machine's state as words: "not paired", not "not_paired", and said once.
  std::string machine(VornShared::rawValue(status.machine));
  std::ranges::replace(machine, '_', ' ');
  const char* link = !status.paired ? "not paired" : status.connected ? "paired · connected" : "paired · not connected";
  auto line = fmt::format("Di duver: {}{} · {} · {} going · {}", machine,
                          machine == link ? "" : std::string(" · ") + link, counted(status.projects.size(), "project"),
                          status.going().size(), counted(status.marks.size(), "mark"));
  if (status.signIn && !status.signIn->finished())
    line += fmt::format(" · signing in {} ({})", status.signIn->kind, VornShared::rawValue(status.signIn->state));
  return line;
}

namespace {

// What an action did: the model's cloud sentence, else `done`.
void sayAfter(const CloudModel& cloud, const std::string& done) { say(cloud.cloudSaid.get().value_or(done)); }

struct Action {
  const char* name;
  const char* arguments;
  const char* help;
  // Runs with the words after the number; false when they don't fit.
  std::function<bool(AppModel&, std::istringstream&)> run;
};

bool none(std::istringstream& words) {
  std::string extra;
  return !(words >> extra);
}

// The listed agent a command names, by its target or its title; says so
// when none is listed by that name.
std::optional<Entry> agentNamed(const AppModel& m, const std::string& name) {
  if (const auto& inbox = m.inbox.get())
    for (const auto& entry : inbox->entries)
      if (entry.target == name || entry.title == name) return entry;
  say(fmt::format("No agent “{}” is listed.", name));
  return std::nullopt;
}

// The one word left, when exactly one is.
std::optional<std::string> oneWord(std::istringstream& words) {
  std::string word;
  if (!(words >> word) || !none(words)) return std::nullopt;
  return word;
}

std::string goodbyeWords(const std::optional<VornKit::CloudGoodbye>& answer) {
  if (!answer) return "No answer to the goodbye: no agent is marked, or it didn't come in time.";
  std::string held;
  for (const auto& id : answer->held) held += (held.empty() ? "" : ", ") + id;
  return fmt::format("Goodbye told: {}{}{}.", answer->sent ? "the changes went" : "nothing went",
                     held.empty() ? "" : " · holding " + held, answer->why ? " · " + *answer->why : "");
}

// A transfer id the action gave, else the model's cloud sentence, else `none`.
void sayTransfer(const CloudModel& cloud, const std::optional<std::string>& id, const std::string& none) {
  if (id) return say("Transfer " + *id + ".");
  if (!cloud.cloudSaid.get()) say(none);
}

const std::array<Action, 26>& actions() {
  static const std::array<Action, 26> list{{
      {"setup", "", "set Di duver up",
       [](AppModel& m, std::istringstream& w) {
         if (!none(w)) return false;
         auto& c = m.cloudModel();
         c.setUpCloud(m.clock()->wall(), [&c] { sayAfter(c, "Di duver is being made."); });
         return true;
       }},
      {"wake", "", "wake Di duver",
       [](AppModel& m, std::istringstream& w) {
         if (!none(w)) return false;
         auto& c = m.cloudModel();
         c.wakeCloud([&c] { sayAfter(c, "Di duver is waking."); });
         return true;
       }},
      {"send", "<folder>", "send a folder to Di duver",
       [](AppModel& m, std::istringstream& w) {
         auto folder = rest(w);
         if (folder.empty()) return false;
         auto& c = m.cloudModel();
         c.sendToCloud(CloudSource{CloudSource::folder{typedPath(folder)}}, [&c](auto id) {
           if (id) return say("Sending: transfer " + *id + ".");
           sayAfter(c, "Another send is under way.");
         });
         return true;
       }},
      {"bring-back", "<project>", "bring a project's work back from Di duver",
       [](AppModel& m, std::istringstream& w) {
         auto project = rest(w);
         if (project.empty()) return false;
         auto& c = m.cloudModel();
         c.bringBack(project, std::nullopt, [&c](auto id) {
           if (id) return say("Bringing back: transfer " + *id + ".");
           sayAfter(c, "That project is already coming back.");
         });
         return true;
       }},
      {"delete-project", "<name>", "delete a project on Di duver",
       [](AppModel& m, std::istringstream& w) {
         auto project = rest(w);
         if (project.empty()) return false;
         auto& c = m.cloudModel();
         c.deleteCloudProject(project, [&c] { sayAfter(c, "Already being deleted."); });
         return true;
       }},
      {"sign-in", "<claude|codex>", "sign an agent in on Di duver",
       [](AppModel& m, std::istringstream& w) {
         auto kind = rest(w);
         if (kind.empty()) return false;
         auto& c = m.cloudModel();
         c.signInCloud(kind, [&c] { sayAfter(c, "Signing in on Di duver."); });
         return true;
       }},
      {"code", "<code>", "the code the sign-in asks for",
       [](AppModel& m, std::istringstream& w) {
         auto& c = m.cloudModel();
         c.signInCode(rest(w), [&c] { sayAfter(c, "Sent, when a sign-in asks for one."); });
         return true;
       }},
      {"cancel-sign-in", "", "cancel the sign-in",
       [](AppModel& m, std::istringstream& w) {
         if (!none(w)) return false;
         auto& c = m.cloudModel();
         c.cancelCloudSignIn([&c] { sayAfter(c, "Cancelled, when one ran."); });
         return true;
       }},
      {"key", "<kind> <key>", "sign an agent in on Di duver with its key",
       [](AppModel& m, std::istringstream& w) {
         std::string kind;
         if (!(w >> kind)) return false;
         auto& c = m.cloudModel();
         c.signInWithKey(kind, rest(w), [&c](bool taken) {
           if (taken) return say("The key was taken.");
           sayAfter(c, "No key was sent.");
         });
         return true;
       }},
      {"sign-out", "<kind>", "sign an agent out on Di duver",
       [](AppModel& m, std::istringstream& w) {
         std::string kind;
         if (!(w >> kind) || !none(w)) return false;
         auto& c = m.cloudModel();
         c.signOutCloud(kind, "account", [&c] { sayAfter(c, "Signed out on Di duver."); });
         return true;
       }},
      {"leaving", "[<agent>]", "I'm leaving: the marked agents (or this one) go on there",
       [](AppModel& m, std::istringstream& w) {
         auto name = rest(w);
         if (name.empty()) return m.cloudModel().leave(std::nullopt), true;
         if (auto entry = agentNamed(m, name)) m.cloudModel().leave(*entry);
         return true;
       }},
      {"folders", "", "bring over the suggested folders",
       [](AppModel& m, std::istringstream& w) {
         if (!none(w)) return false;
         std::vector<std::string> paths;
         for (const auto& s : m.cloudModel().cloudSuggestions())
           if (!s.onCloud) paths.push_back(s.path);
         if (paths.empty()) return say("No folder to suggest."), true;
         m.cloudModel().bringOver(paths);
         return true;
       }},
      {"first-job", "<project> <kind> <words>", "start the first job on Di duver",
       [](AppModel& m, std::istringstream& w) {
         std::string project, kind;
         if (!(w >> project >> kind)) return false;
         auto prompt = rest(w);
         if (prompt.empty()) return false;
         m.cloudModel().giveFirstJob(project, kind, prompt, [](auto began) {
           if (!began) say(VornKit::description(began.error()));
         });
         return true;
       }},
      {"welcome-next", "", "the welcome's next step",
       [](AppModel& m, std::istringstream& w) {
         if (!none(w)) return false;
         m.cloudModel().welcomeForward();
         return true;
       }},
      {"welcome-skip", "", "skip the welcome",
       [](AppModel& m, std::istringstream& w) {
         if (!none(w)) return false;
         m.cloudModel().skipWelcome();
         return true;
       }},
      {"delete", "delete", "delete Di duver with everything on it (say delete twice)",
       [](AppModel& m, std::istringstream& w) {
         std::string confirm;
         if (!(w >> confirm) || confirm != "delete" || !none(w)) return false;
         auto& c = m.cloudModel();
         c.deleteCloudMachine([&c] { sayAfter(c, "Already being deleted."); });
         return true;
       }},
      {"keep", "<agent>", "keep going on Di duver when this Mac is off",
       [](AppModel& m, std::istringstream& w) {
         auto name = rest(w);
         if (name.empty()) return false;
         if (auto entry = agentNamed(m, name)) m.cloudModel().keepGoing(*entry, true);
         return true;
       }},
      {"stay", "<agent>", "stay on this Mac when it's off",
       [](AppModel& m, std::istringstream& w) {
         auto name = rest(w);
         if (name.empty()) return false;
         if (auto entry = agentNamed(m, name)) m.cloudModel().keepGoing(*entry, false);
         return true;
       }},
      {"unmark", "<agent or mark id>", "take the agent's mark away",
       [](AppModel& m, std::istringstream& w) {
         auto name = oneWord(w);
         if (!name) return false;
         auto& c = m.cloudModel();
         const auto marks = c.cloudMarks();
         auto mark = std::ranges::find_if(marks, [&](const auto& k) { return k.target == *name || k.markId == *name; });
         if (mark == marks.end()) return say(fmt::format("No mark for “{}”.", *name)), true;
         c.unmark(*mark, [&c, target = mark->target] { sayAfter(c, "Unmarked " + target + "."); });
         return true;
       }},
      {"goodbye", "<sleep|lid|shutdown|logout>", "say goodbye as this Mac sleeps, closes, shuts down or logs out",
       [](AppModel& m, std::istringstream& w) {
         auto word = oneWord(w);
         auto reason = word ? VornShared::fromRawValue<VornKit::GoodbyeReason>(*word) : std::nullopt;
         if (!reason) return false;
         // The app's wait for the answer: the service needs a moment to send the marked agents' work.
         say(goodbyeWords(m.cloudModel().goodbye(*reason, 10.0)));
         return true;
       }},
      {"moved-back", "<agent>", "bring back what moved to Di duver",
       [](AppModel& m, std::istringstream& w) {
         auto name = rest(w);
         if (name.empty()) return false;
         auto entry = agentNamed(m, name);
         if (!entry) return true;
         auto& c = m.cloudModel();
         c.bringBackMoved(*entry, [&c](auto id) {
           sayTransfer(c, id, "Nothing to bring back: it didn't move, or it is coming back already.");
         });
         return true;
       }},
      {"dismiss", "", "dismiss the notices",
       [](AppModel& m, std::istringstream& w) {
         if (!none(w)) return false;
         m.cloudModel().dismissCloudNotices([] { say("The notices are dismissed."); });
         return true;
       }},
      {"continue", "<agent> [stop]", "its task goes on there (stop: and ends here)",
       [](AppModel& m, std::istringstream& w) {
         std::string name, stop;
         if (!(w >> name)) return false;
         if ((w >> stop && stop != "stop") || !none(w)) return false;
         auto entry = agentNamed(m, name);
         if (!entry) return true;
         auto& c = m.cloudModel();
         c.continueInCloud(*entry, stop == "stop",
                           [&c](auto id) { sayTransfer(c, id, "That agent is being sent already."); });
         return true;
       }},
      {"task-back", "<task>", "bring back a task's work",
       [](AppModel& m, std::istringstream& w) {
         auto which = oneWord(w);
         if (!which) return false;
         std::istringstream named(*which);
         auto task = namedTask(m, named);
         if (!task) return true;
         auto& c = m.cloudModel();
         c.bringBack(*task, [&c](auto id) {
           sayTransfer(c, id, "That task didn't run on Di duver, or its work is coming back already.");
         });
         return true;
       }},
      {"cancel", "<transfer id>", "cancel the transfer",
       [](AppModel& m, std::istringstream& w) {
         auto id = oneWord(w);
         if (!id) return false;
         auto& c = m.cloudModel();
         c.cancelTransfer(*id, [&c] { sayAfter(c, "Cancelled, unless it was already being cancelled."); });
         return true;
       }},
      {"remove-phone", "<device id>", "remove the phone from Di duver",
       [](AppModel& m, std::istringstream& w) {
         auto id = oneWord(w);
         if (!id) return false;
         auto& c = m.cloudModel();
         c.removeCloudDevice(*id, [&c] { sayAfter(c, "Removed, unless it was already being removed."); });
         return true;
       }},
  }};
  return list;
}

std::vector<std::string> actionLines() {
  std::vector<std::string> out;
  for (const auto& action : actions()) {
    auto usage = fmt::format("cloud {} {}", action.name, action.arguments);
    out.push_back(fmt::format("{:<28}  {}", usage, action.help));
  }
  return out;
}

}  // namespace

std::vector<std::string> cloudListing(const AppModel& model) {
  const auto& cloud = model.cloudModel();
  std::vector<std::string> out;
  const auto& status = cloud.cloud.get();
  out.push_back(status ? cloudLine(*status) : "Di duver: not read yet");
  if (auto stage = cloud.cloudSetupStage()) {
    auto run = cloud.cloudSetup.get();
    auto now = model.clock()->wall();
    out.push_back(fmt::format("Set-up: {}{}{}", VornKit::words(*stage), run ? " · " + run->elapsed(now) : "",
                              run && run->slow(now) ? " · slow" : ""));
  } else if (auto run = cloud.cloudSetup.get(); run && run->failed) {
    out.push_back("Set-up failed: " + *run->failed);
  }
  const auto& welcome = cloud.cloudWelcome.get();
  if (welcome.pending()) out.push_back(fmt::format("Welcome: next, {}", welcome.step.title()));
  if (!cloud.cloudBusy.get().empty()) {
    std::string busy;
    for (const auto& key : cloud.cloudBusy.get()) busy += (busy.empty() ? "" : ", ") + key;
    out.push_back("Under way: " + busy);
  }
  if (status) {
    const auto now = model.clock()->wall();
    for (const auto& mark : status->marks)
      out.push_back(fmt::format("Mark {} ({}): {}", mark.markId, mark.target, VornKit::CloudAutoWords::row(mark, now)));
    for (const auto& transfer : status->going())
      out.push_back(
          fmt::format("Transfer {}: {} {} · {}", transfer.transferId, transfer.project,
                      transfer.direction == VornKit::CloudTransfer::Direction::toCloud ? "to Di duver" : "to this Mac",
                      VornShared::rawValue(transfer.phase)));
    // The Macs in the machine's room are no phones to remove.
    for (const auto& device : status->devices)
      if (device.kind != "mac") out.push_back(fmt::format("Phone {}: {}", device.deviceId, device.name));
  }
  for (const auto& notice : cloud.cloudNotices()) out.push_back("Notice: " + VornKit::CloudAutoWords::notice(notice));
  for (const auto& line : actionLines()) out.push_back("  " + line);
  return out;
}

namespace {

void cloud(Commands& c, Words& words) {
  auto& model = c.port.model();
  std::string which;
  if (!(words >> which)) {
    // One message, so the screen lists every line together.
    std::string listing;
    for (const auto& line : cloudListing(model)) listing += (listing.empty() ? "" : "\n") + line;
    return say(listing);
  }
  const auto& list = actions();
  auto action = std::ranges::find(list, which, &Action::name);
  if (action == list.end()) return say(fmt::format("No cloud action “{}”: help cloud lists them.", which));
  if (!action->run(model, words)) say(fmt::format("cloud {} {}: {}.", action->name, action->arguments, action->help));
}

const Command kCloud[] = {
    {"cloud", "[action [words]]", "Di duver's status, set-up, marks, transfers, phones and notices; an action runs",
     cloud, actionLines},
};

}  // namespace

std::span<const Command> cloudCommands() { return kCloud; }

}  // namespace VornApp

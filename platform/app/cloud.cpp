/*
 * Turns a typed "cloud" line into a call on the cloud model, or into a listing of where Di duver
 * stands when nothing follows the word. An action goes through the kActions table to its handler,
 * which reads the remaining words, calls the model and passes a callback that says the outcome. A
 * handler returns false only when the words don't fit the action, and true once it has asked,
 * shown or said something. Outcomes pass through the model's cloudSaid: where it holds a sentence,
 * that one is preferred to the handler's own wording. The page makers in between only read the
 * model, so they can be shown again after any step.
 */
#include "cloud.h"

#include "say.h"
#include "tasks.h"

#include "vornkit/agents/agent_kind.h"
#include "vornkit/cloud/cloud_auto_words.h"
#include "vornkit/cloud/cloud_words.h"
#include "vornkit/cloud_kit/fake_cloud.h"
#include "vornshared/words/localized.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace VornApp {

using VornKit::AppModel;
using VornKit::CloudModel;
using VornKit::CloudSource;
using VornKit::CloudStatus;
using VornKit::CloudWelcome;
using VornShared::Entry;
using VornShared::L;
using Look = Line::Look;
namespace CloudWords = VornKit::CloudWords;
namespace CloudAutoWords = VornKit::CloudAutoWords;

namespace {

// "1 project", "2 projects": `one` the first, `many` the second.
std::string counted(std::size_t count, std::string_view one, std::string_view many) {
  // Only exactly one takes the singular, so zero reads "0 projects". The number is passed to the
  // plural alone, since the singular has it written in.
  return count == 1 ? L(one) : L(many, {count});
}

}  // namespace

// The status in one line. Callers must have a status already; the listing has its own words for
// when none was read.
std::string cloudLine(const VornKit::CloudStatus& status) {
  // Pairing is tested first, so a machine that isn't paired is never called connected, whatever
  // the other flag says.
  const char* link = !status.paired ? "not paired" : status.connected ? "paired · connected" : "paired · not connected";
  // What is going are transfers, not agents: the count says so.
  auto line = fmt::format("Di duver: {} · {} · {} · {} · {}", CloudWords::machine(status.machine), L(link),
                          counted(status.projects.size(), "1 project", "%lld projects"),
                          counted(status.going().size(), "1 transfer going", "%lld transfers going"),
                          counted(status.marks.size(), "1 mark", "%lld marks"));
  // A finished sign-in is left out here; its result shows in the lines of each agent kind instead.
  if (status.signIn && !status.signIn->finished())
    line += L(" · signing in %@ (%@)", {status.signIn->kind, VornShared::rawValue(status.signIn->state)});
  return line;
}

namespace {

// What an action did: the model's cloud sentence, else `done`.
void sayAfter(const CloudModel& cloud, const std::string& done) { say(cloud.cloudSaid.get().value_or(done)); }

// True when nothing but blanks is left. The test reads a word to find out, so a word that was
// there is gone afterwards: call it last, once the wanted words are taken. A stream that already
// failed also counts as empty.
bool none(std::istringstream& words) {
  std::string extra;
  return !(words >> extra);
}

// The agent a command names, else the agent of this Mac that ran the task it names.
std::optional<Entry> agentOrTask(const Commands& commands, const std::string& name) {
  // An agent is tried before the tasks, so a name that fits both means the agent.
  if (auto entry = commands.listedAgent(name)) return entry;
  const auto& m = commands.port.model();
  const auto& tasks = m.tasksModel().tasks.get();
  // A task goes by its id or by its place counted from one: "2" is tasks[1]. The first match
  // settles it, even when no agent runs that task.
  for (std::size_t i = 0; i < tasks.size(); ++i)
    if (name == tasks[i].taskId || name == std::to_string(i + 1)) {
      // On each path that returns nothing a sentence has been said already, so the caller just
      // stops and adds none.
      auto agent = m.cloudModel().agent(tasks[i]);
      if (!agent) say(L("No agent of this Mac runs task %@.", {name}));
      return agent;
    }
  say(L("No agent or task “%@” is listed.", {name}));
  return std::nullopt;
}

// The one word left, when exactly one is.
std::optional<std::string> oneWord(std::istringstream& words) {
  // Refuses both no word and two or more, so "a b" gives nothing rather than "a".
  std::string word;
  if (!(words >> word) || !none(words)) return std::nullopt;
  return word;
}

// No answer at all is told apart from an answer that sent nothing. With changes sent and two ids
// held, the middle reads "the changes went · holding a, b", and the reason follows when there is
// one.
std::string goodbyeWords(const std::optional<VornKit::CloudGoodbye>& answer) {
  if (!answer) return L("No answer to the goodbye: no agent is marked, or it didn't come in time.");
  std::string held;
  for (const auto& id : answer->held) held += (held.empty() ? "" : ", ") + id;
  return L("Goodbye told: %@.",
           {L(answer->sent ? "the changes went" : "nothing went") + (held.empty() ? "" : L(" · holding %@", {held})) +
            (answer->why ? " · " + *answer->why : "")});
}

// A transfer id the action gave, else the model's cloud sentence, else `none`.
void sayTransfer(const CloudModel& cloud, const std::optional<std::string>& id, const std::string& none) {
  // Three outcomes: an id is told as a transfer, a missing id with nothing in cloudSaid gets the
  // caller's words, and where cloudSaid holds a sentence nothing is added here.
  if (id) return say(L("Transfer %@.", {*id}));
  if (!cloud.cloudSaid.get()) say(none);
}

std::string kindName(const std::string& kind) { return VornKit::AgentKind::init(kind).name(); }

// One agent kind's sign-in on the machine: its state, where it signs in,
// and the key it may take instead.
std::vector<Line> signInLines(const std::optional<CloudStatus>& status, const std::string& kind) {
  // Works without a status too: the kind then counts as neither signing in nor signed in, and the
  // lines that depend on a running sign-in stay away.
  std::vector<Line> out{{fmt::format("{}: {}", kindName(kind), CloudWords::signIn(kind, status)), Look::name},
                        {"  " + CloudWords::staysOnCloud(kind), Look::quiet}};
  const auto running = status ? status->signingIn(kind) : std::nullopt;
  const bool signedIn = status && status->signedIn(kind);
  // The two steps for "claude" show whenever it isn't signed in, even before a sign-in runs. For
  // another kind the steps are made from the running sign-in, so they need one.
  if (kind == "claude" && !signedIn) {
    const auto steps = CloudWords::claudeSteps();
    out.push_back({"  " + steps.open});
    out.push_back({"  " + steps.paste});
  } else if (running) {
    out.push_back({"  " + CloudWords::codexSteps(*running)});
  }
  // Address and code are tested separately, because a running sign-in may have one without the
  // other.
  if (running && running->url) out.push_back({"  " + *running->url, Look::label});
  if (running && running->code) out.push_back({"  " + *running->code, Look::label});
  out.push_back({fmt::format("  cloud sign-in {} · cloud code <code> · cloud cancel-sign-in", kind), Look::quiet});
  out.push_back({"  " + CloudWords::keyExplained(kind) + fmt::format(" cloud key {} <key>", kind), Look::quiet});
  return out;
}

// What the welcome's step asks of the person, with the actions that do it.
std::vector<Line> welcomeStepLines(const CloudModel& cloud, CloudWelcome::Step step) {
  // Builds the lines of one step only. The status may be missing here, and the sign-in and job
  // steps both allow for it.
  const auto& status = cloud.cloud.get();
  std::vector<Line> out;
  switch (step) {
    case CloudWelcome::Step::projects:
      for (const auto& s : cloud.cloudSuggestions())
        out.push_back({fmt::format("  {}  {} · {}{}", s.name(), s.path, s.why, s.onCloud ? L(" · on Di duver") : "")});
      // Asked before the waiting folders are added, so the line speaks of suggestions alone: it
      // can appear together with folders that are waiting to go.
      if (out.empty()) out.push_back({"  " + L("No folder to suggest: cloud send <folder> sends one."), Look::quiet});
      for (const auto& path : cloud.cloudFoldersWaiting())
        out.push_back({"  " + L("Waiting to go: %@", {path}), Look::low});
      out.push_back({"  " + L("cloud folders brings the suggested folders over."), Look::quiet});
      break;
    case CloudWelcome::Step::signIn:
      for (auto kind : VornKit::CloudKinds::all)
        for (auto& line : signInLines(status, std::string(kind))) out.push_back(std::move(line));
      break;
    case CloudWelcome::Step::job: {
      // The preview names the first kind signed in there, else Claude Code.
      const auto& kinds = VornKit::CloudKinds::all;
      // Without a status the test fails for each kind, so the search ends at the end and the front
      // kind is used. The end must be checked before the iterator is read, as the next line does.
      const auto signedIn =
          std::ranges::find_if(kinds, [&](auto k) { return status && status->signedIn(std::string(k)); });
      const std::string kind(signedIn == kinds.end() ? kinds.front() : *signedIn);
      for (const auto& project : cloud.cloudJobProjects())
        out.push_back(
            {fmt::format("  {}{} · {}", project.name, project.arriving ? L(" (on its way)") : "",
                         CloudWords::goesTo(kind, CloudSource{CloudSource::project{project.name}}).value_or(""))});
      // At this point out holds nothing but project lines, so empty means there is no project,
      // arriving ones included.
      if (out.empty()) out.push_back({"  " + L("No project on Di duver yet: bring one over first."), Look::quiet});
      out.push_back({"  " + L("cloud first-job <project> <kind> <words> starts it."), Look::quiet});
      break;
    }
  }
  return out;
}

// Lists the steps with an arrow at the current one and a tick at those done, then the current step
// in full. The two signs are independent: going back to a done step shows both.
std::vector<Line> welcomeLines(const CloudModel& cloud) {
  const auto& welcome = cloud.cloudWelcome.get();
  std::vector<Line> out{{L("Di duver's welcome"), Look::heading}};
  for (auto each : CloudWelcome::Step::allCases()) {
    const CloudWelcome::Step step(each);
    const bool shown = step == welcome.step;
    out.push_back({fmt::format("{} {}. {}{}", shown ? "▶" : " ", step.number(), step.title(),
                               welcome.done.contains(step) ? " ✓" : ""),
                   shown ? Look::name : Look::plain});
  }
  for (auto& line : welcomeStepLines(cloud, welcome.step)) out.push_back(std::move(line));
  // The outcome is empty while the welcome is still open, and then no closing sentence is shown.
  if (welcome.outcome)
    out.push_back({L(welcome.outcome == CloudWelcome::Outcome::finished ? "The welcome is finished."
                                                                        : "The welcome was skipped."),
                   Look::quiet});
  out.push_back({"cloud welcome-next · welcome-back · welcome-skip · welcome-finish · welcome <step>", Look::quiet});
  return out;
}

// An agent's side of Di duver: its mark switch and what it means, and
// where it is when it moved.
std::vector<Line> agentLines(const AppModel& m, const Entry& entry) {
  // Takes one of three ways: an agent that can't be marked, one that has moved, and one still
  // here. The first two return early, so only the last is offered the keep or stay command.
  const auto& cloud = m.cloudModel();
  const auto name = shownName(entry);
  std::vector<Line> out{{name, Look::heading}};
  if (!VornKit::CloudAutoRules::markable(entry)) {
    out.push_back({L("Only Claude Code and Codex agents in Vorn's terminals can keep going on Di duver.")});
    return out;
  }
  const auto away = cloud.cloudAway();
  // With nothing known about being away the gate counts as ok, so the detail further down speaks
  // of the mark alone and not of an obstacle.
  const auto gate = away ? away->gate : VornKit::CloudAway::Gate::ok;
  const bool marked = cloud.keepsGoing(entry);
  out.push_back({fmt::format("[{}] {}", marked ? "x" : " ", CloudAutoWords::keepGoing()), Look::name});
  // Comes before the switch lines because an agent that moved needs the way back, not a mark to
  // change. Its mark tells a move still under way from a finished one, and a mark that is gone
  // counts as finished.
  if (cloud.movedAway(entry)) {
    const auto mark = cloud.mark(entry);
    const bool moving = mark && mark->state == VornShared::EntryMark::State::moving;
    out.push_back({moving ? CloudAutoWords::movingHere() : CloudAutoWords::movedHere()});
    if (auto copy = cloud.cloudCopy(entry)) out.push_back({L("On Di duver as %@", {copy->target}), Look::label});
    out.push_back({L("cloud moved-back %@ brings it back.", {entry.target}), Look::quiet});
    return out;
  }
  out.push_back({CloudAutoWords::detail(cloud.cloudMark(entry), gate, m.clock()->wall())});
  out.push_back({marked ? L("cloud stay %@ switches it off.", {entry.target})
                        : L("cloud keep %@ switches it on.", {entry.target}),
                 Look::quiet});
  // The mark alone isn't enough: the command to leave now is offered only when the rules would
  // really move this agent.
  if (marked && VornKit::CloudAutoRules::wouldMove(entry))
    out.push_back({fmt::format("{}: cloud leaving {}", CloudAutoWords::moveOne(), entry.target), Look::quiet});
  return out;
}

// A whole share of a transfer, "40%".
std::string percent(const VornKit::CloudTransfer& transfer) {
  // Rounds down, so a transfer at 0.996 reads 99%, and 100% waits until the whole of it has gone.
  return fmt::format("{}%", static_cast<int>(std::floor(transfer.fraction() * 100)));
}

// The simulated machine behind `cloud fake`, when the app runs on one.
std::shared_ptr<VornKit::FakeCloud> simulated(const AppModel& m) {
  // The cast gives null when the link is of another kind. The sentence is said here, so a caller
  // that gets null has only to return.
  auto fake = std::dynamic_pointer_cast<VornKit::FakeCloud>(m.cloudModel().cloudLink.get());
  if (!fake) say(L("Only on the simulated machine: start vorn-app with --fake-cloud."));
  return fake;
}

// Reads the simulated machine without moving it on by a step: its state and how time runs, the
// failure set for the next call if there is one, then the calls it has recorded.
std::vector<Line> fakeLines(const VornKit::FakeCloud& fake) {
  const auto failure = fake.failNext();
  std::vector<Line> out{
      {L("The simulated machine: %@ · %@", {VornShared::rawValue(fake.current().machine),
                                            L(fake.holds() ? "time holds still" : "time moves at each read")}) +
           (failure ? L(" · the next call fails: %@", {failure->errorDescription()}) : ""),
       Look::heading}};
  for (const auto& call : fake.calls()) out.push_back({"  " + call});
  out.push_back({"cloud fake step · hold on|off · fail [<code> <words>] · busy all|<agent>…", Look::quiet});
  return out;
}

// A project on the machine, deleted only when "delete" follows its name.
struct ProjectToDelete {
  std::string name;
  bool confirmed = false;
};
// Splits "my app delete" into "my app" and a yes, while "my app" alone comes back unconfirmed.
// Names may hold spaces, so the whole rest of the line is taken and only its end is looked at.
ProjectToDelete projectToDelete(std::istringstream& w) {
  auto words = rest(w);
  constexpr std::string_view confirm = " delete";
  // The length must be greater than that of " delete", so a confirmed name is never empty. The
  // single word "delete" is shorter than that and is read as a project's name.
  if (words.size() > confirm.size() && words.ends_with(confirm))
    return {words.substr(0, words.size() - confirm.size()), true};
  return {words, false};
}

bool cloudSetup(Commands& commands, Words&) {
  auto& m = commands.port.model();
  auto& c = m.cloudModel();
  // The callback holds the model by reference, here and in the other handlers, so the model must
  // outlive the request. The words given to sayAfter are used only when the model has no sentence.
  c.setUpCloud(m.clock()->wall(), [&c] { sayAfter(c, L("Di duver is being made.")); });
  return true;
}

bool cloudWake(Commands& commands, Words&) {
  auto& m = commands.port.model();
  auto& c = m.cloudModel();
  c.wakeCloud([&c] { sayAfter(c, L("Di duver is waking.")); });
  return true;
}

bool cloudSend(Commands& commands, Words&) {
  auto& c = commands.port.model().cloudModel();
  // Needs commands.folder to be filled before the call; the words themselves aren't read here.
  c.sendToCloud(CloudSource{CloudSource::folder{*commands.folder}}, [&c](auto id) {
    // An id means that a transfer began. Without one the model's sentence explains why, and
    // failing that the send is put down to another under way.
    if (id) return say(L("Sending: transfer %@.", {*id}));
    sayAfter(c, L("Another send is under way."));
  });
  return true;
}

bool cloudBringBack(Commands& commands, Words& w) {
  auto& m = commands.port.model();
  auto project = rest(w);
  if (project.empty()) return false;
  auto& c = m.cloudModel();
  // The project's name may hold spaces, as the whole rest of the line is taken. An empty name is
  // refused above, before the model is asked.
  c.bringBack(project, std::nullopt, [&c](auto id) {
    if (id) return say(L("Bringing back: transfer %@.", {*id}));
    sayAfter(c, L("That project is already coming back."));
  });
  return true;
}

bool cloudDeleteProject(Commands& commands, Words& w) {
  auto& m = commands.port.model();
  auto project = projectToDelete(w);
  if (project.name.empty()) return false;
  // Unconfirmed, this shows the warning and asks nothing of the model. The comma gives back true
  // after a call that returns nothing, a form the handlers below use as well.
  if (!project.confirmed)
    return showPage({{CloudWords::deleteProjectWarning(project.name), Look::risky},
                     {L("cloud delete-project %@ delete deletes it.", {project.name}), Look::quiet}}),
           true;
  auto& c = m.cloudModel();
  c.deleteCloudProject(project.name, [&c] { sayAfter(c, L("Already being deleted.")); });
  return true;
}

bool cloudSignIn(Commands& commands, Words& w) {
  auto& m = commands.port.model();
  auto kind = rest(w);
  if (kind.empty()) return false;
  auto& c = m.cloudModel();
  // The kind is copied into the callback, because the local is gone once the handler returns. The
  // status is read inside it, so the page shows the sign-in as it stands then, not as it stood
  // when asked.
  c.signInCloud(kind, [&c, kind] {
    if (auto said = c.cloudSaid.get()) return say(*said);
    showPage(signInLines(c.cloud.get(), kind));
  });
  return true;
}

// Only reads: it shows the same page as sign-in does, without starting one, so it can be repeated
// while a sign-in runs.
bool cloudSigningIn(Commands& commands, Words& w) {
  auto& m = commands.port.model();
  auto kind = oneWord(w);
  if (!kind) return false;
  showPage(signInLines(m.cloudModel().cloud.get(), *kind));
  return true;
}

bool cloudCode(Commands& commands, Words& w) {
  auto& m = commands.port.model();
  auto& c = m.cloudModel();
  // The code goes on as typed, even when empty. Whether a sign-in wanted it is for the model to
  // tell, hence the careful wording of the fallback.
  c.signInCode(rest(w), [&c] { sayAfter(c, L("Sent, when a sign-in asks for one.")); });
  return true;
}

bool cloudCancelSignIn(Commands& commands, Words&) {
  auto& m = commands.port.model();
  auto& c = m.cloudModel();
  c.cancelCloudSignIn([&c] { sayAfter(c, L("Cancelled, when one ran.")); });
  return true;
}

bool cloudKey(Commands& commands, Words& w) {
  auto& m = commands.port.model();
  std::string kind;
  if (!(w >> kind)) return false;
  const auto key = rest(w);
  // The kind without a key is a question, not a mistake: it is answered with which key is meant,
  // and nothing is sent. The key itself is the whole rest of the line and is not repeated in what
  // is said.
  if (key.empty()) return say(CloudWords::keyExplained(kind)), true;
  auto& c = m.cloudModel();
  c.signInWithKey(kind, key, [&c](bool taken) {
    if (taken) return say(L("The key was taken."));
    sayAfter(c, L("No key was sent."));
  });
  return true;
}

bool cloudSignOut(Commands& commands, Words& w) {
  auto& m = commands.port.model();
  std::string kind;
  if (!(w >> kind) || !none(w)) return false;
  auto& c = m.cloudModel();
  // Both ways the agent may be signed in there: a key and an account.
  c.signOutCloud(kind, "all", [&c] { sayAfter(c, L("Signed out on Di duver.")); });
  return true;
}

bool cloudLeaving(Commands& commands, Words&) {
  auto& m = commands.port.model();
  // Hands the optional on as it is: without an agent the call covers the marked ones, with one it
  // covers that agent.
  m.cloudModel().leave(commands.agent);
  return true;
}

bool cloudFolders(Commands& commands, Words&) {
  auto& m = commands.port.model();
  std::vector<std::string> paths;
  // Folders already on Di duver stay among the suggestions but are left out here, so repeating the
  // command doesn't ask for them again. When none remains, the model isn't called.
  for (const auto& s : m.cloudModel().cloudSuggestions())
    if (!s.onCloud) paths.push_back(s.path);
  if (paths.empty()) return say(L("No folder to suggest.")), true;
  m.cloudModel().bringOver(paths);
  return true;
}

bool cloudFirstJob(Commands& commands, Words& w) {
  auto& m = commands.port.model();
  std::string project, kind;
  // Project and kind are one word each and the rest is the prompt: in "app codex fix the tests"
  // the prompt is "fix the tests".
  if (!(w >> project >> kind)) return false;
  auto prompt = rest(w);
  if (prompt.empty()) return false;
  // Only a failure is spoken of here; a job that began adds no sentence of its own.
  m.cloudModel().giveFirstJob(project, kind, prompt, [](auto began) {
    if (!began) say(VornKit::description(began.error()));
  });
  return true;
}

bool cloudWelcome(Commands& commands, Words& w) {
  auto& m = commands.port.model();
  std::optional<CloudWelcome::Step> step;
  // Static, so the iterator that the search below returns points into an array that stays.
  static constexpr auto steps = CloudWelcome::Step::allCases();
  // The found step is read straight away, so the word must be one of those in the table's row. A
  // step added to the welcome needs its typed word there too. With no word the step stays empty,
  // and the welcome opens where it was.
  if (std::string word; w >> word)  // one of the row's steps
    step = *std::ranges::find(steps, word, [](CloudWelcome::Step each) { return typedWord(each.rawValue()); });
  m.cloudModel().showWelcome(step);
  showPage(welcomeLines(m.cloudModel()));
  return true;
}

bool cloudWelcomeNext(Commands& commands, Words&) {
  auto& m = commands.port.model();
  // The model moves first and the page is built after it, so the arrow is already at the new step.
  m.cloudModel().welcomeForward();
  showPage(welcomeLines(m.cloudModel()));
  return true;
}

bool cloudWelcomeBack(Commands& commands, Words&) {
  auto& m = commands.port.model();
  m.cloudModel().welcomeBack();
  showPage(welcomeLines(m.cloudModel()));
  return true;
}

bool cloudWelcomeSkip(Commands& commands, Words&) {
  auto& m = commands.port.model();
  m.cloudModel().skipWelcome();
  say(L("The welcome is skipped."));
  return true;
}

bool cloudWelcomeFinish(Commands& commands, Words&) {
  auto& m = commands.port.model();
  m.cloudModel().finishWelcome();
  say(L("The welcome is finished."));
  return true;
}

bool cloudDelete(Commands& commands, Words& w) {
  auto& m = commands.port.model();
  std::string confirm;
  // "cloud delete" shows the warning, "cloud delete delete" goes ahead, and "cloud delete delete
  // now" is refused, because a word after the confirmation makes it unclear what was meant.
  if (!(w >> confirm))
    return showPage({{CloudWords::deleteWarning(), Look::risky}, {L("cloud delete delete deletes it."), Look::quiet}}),
           true;
  if (confirm != "delete" || !none(w)) return false;
  auto& c = m.cloudModel();
  c.deleteCloudMachine([&c] { sayAfter(c, L("Already being deleted.")); });
  return true;
}

bool cloudKeep(Commands& commands, Words&) {
  auto& m = commands.port.model();
  // Needs commands.agent to be set, as do stay, agent and moved-back. Keep and stay set the mark
  // to a given state and don't flip it, so repeating either asks for the same thing.
  m.cloudModel().keepGoing(*commands.agent, true);
  return true;
}

bool cloudStay(Commands& commands, Words&) {
  auto& m = commands.port.model();
  m.cloudModel().keepGoing(*commands.agent, false);
  return true;
}

bool cloudAgent(Commands& commands, Words&) {
  auto& m = commands.port.model();
  showPage(agentLines(m, *commands.agent));
  return true;
}

bool cloudUnmark(Commands& commands, Words& w) {
  auto& m = commands.port.model();
  auto name = oneWord(w);
  if (!name) return false;
  auto& c = m.cloudModel();
  // A copy of the marks, kept in a local because the iterator found below points into it.
  const auto marks = c.cloudMarks();
  auto mark = std::ranges::find_if(marks, [&](const auto& k) { return k.target == *name || k.markId == *name; });
  if (mark == marks.end()) return say(L("No mark for “%@”.", {*name})), true;
  // The target is copied into the callback for the same reason: the list and its iterator end with
  // this handler. The sentence names the target even when the mark was asked for by its id.
  c.unmark(*mark, [&c, target = mark->target] { sayAfter(c, L("Unmarked %@.", {target})); });
  return true;
}

bool cloudGoodbye(Commands& commands, Words& w) {
  auto& m = commands.port.model();
  auto word = oneWord(w);
  auto reason = word ? VornShared::fromRawValue<VornKit::GoodbyeReason>(*word) : std::nullopt;
  // Catches a missing word, more than one word and an unknown reason together, since all of them
  // leave the reason empty.
  if (!reason) return false;
  // The app's wait for the answer: the service needs a moment to send the marked agents' work.
  say(goodbyeWords(m.cloudModel().goodbye(*reason, 10.0)));
  return true;
}

bool cloudMovedBack(Commands& commands, Words&) {
  auto& m = commands.port.model();
  auto& c = m.cloudModel();
  c.bringBackMoved(*commands.agent, [&c](auto id) {
    sayTransfer(c, id, L("Nothing to bring back: it didn't move, or it is coming back already."));
  });
  return true;
}

bool cloudDismiss(Commands& commands, Words&) {
  auto& m = commands.port.model();
  m.cloudModel().dismissCloudNotices([] { say(L("The notices are dismissed.")); });
  return true;
}

bool cloudContinue(Commands& commands, Words& w) {
  auto& m = commands.port.model();
  std::string name, stop;
  if (!(w >> name)) return false;
  // "2 stop" passes, "2 now" and "2 stop now" don't. With only a name the read of stop fails and
  // leaves it empty, and none() on the failed stream still answers true.
  if ((w >> stop && stop != "stop") || !none(w)) return false;
  auto entry = agentOrTask(commands, name);
  if (!entry) return true;
  auto& c = m.cloudModel();
  // Only the typed "stop" ends the agent's work here; without it the task is asked to go on there
  // and nothing is said about this side.
  c.continueInCloud(*entry, stop == "stop",
                    [&c](auto id) { sayTransfer(c, id, L("That agent is being sent already.")); });
  return true;
}

bool cloudTaskBack(Commands& commands, Words&) {
  auto& c = commands.port.model().cloudModel();
  // Needs commands.task to be set. This is the task's own form of bringBack; the project's form
  // takes a name.
  c.bringBack(*commands.task, [&c](auto id) {
    sayTransfer(c, id, L("That task didn't run on Di duver, or its work is coming back already."));
  });
  return true;
}

bool cloudCancel(Commands& commands, Words& w) {
  auto& m = commands.port.model();
  auto id = oneWord(w);
  if (!id) return false;
  auto& c = m.cloudModel();
  const auto status = c.cloud.get();
  const bool going = status && std::ranges::any_of(status->going(), [&](const auto& t) { return t.transferId == *id; });
  // The id is checked against the transfers still going, so a finished or mistyped one gets a
  // sentence and no cancel is sent. Without a status nothing counts as going.
  if (!going) return say(L("No transfer “%@” is under way: cloud lists them.", {*id})), true;
  c.cancelTransfer(*id, [&c] { sayAfter(c, L("Cancelled, unless it was already being cancelled.")); });
  return true;
}

bool cloudRemovePhone(Commands& commands, Words& w) {
  auto& m = commands.port.model();
  auto id = oneWord(w);
  if (!id) return false;
  auto& c = m.cloudModel();
  // The id isn't looked up first, unlike a transfer's: the model gets it as typed, and its
  // sentence, if any, is the one said.
  c.removeCloudDevice(*id, [&c] { sayAfter(c, L("Removed, unless it was already being removed.")); });
  return true;
}

bool cloudFake(Commands& commands, Words& w) {
  auto& m = commands.port.model();
  auto fake = simulated(m);
  // True although nothing was done, because simulated() has said why.
  if (!fake) return true;
  std::string what;
  if (!(w >> what)) return showPage(fakeLines(*fake)), true;
  if (what == "step") {
    if (!none(w)) return false;
    fake->step();
    return say(L("One step of simulated time went by.")), true;
  }
  if (what == "hold") {
    auto word = oneWord(w);
    // A missing word compares unequal to both, so "hold" alone is refused here and the lines below
    // can rely on having "on" or "off".
    if (word != "on" && word != "off") return false;
    fake->setHolds(word == "on");
    return say(L(word == "on" ? "Simulated time holds still." : "Simulated time moves at each read.")), true;
  }
  if (what == "fail") {
    std::string code;
    // "fail" alone takes a planned failure back. With a code the words are required, so "fail
    // busy" is refused and "fail busy try later" plans code "busy" with "try later".
    if (!(w >> code)) return fake->setFailNext(std::nullopt), say(L("The next call works.")), true;
    auto message = rest(w);
    if (message.empty()) return false;
    fake->setFailNext(VornShared::CoreError{VornShared::CoreError::refused{code, message}});
    return say(L("The next call fails: %@", {message})), true;
  }
  if (what != "busy") return false;
  std::set<std::string> targets;
  for (std::string target; w >> target;) targets.insert(target);
  if (targets.empty()) return false;
  // "all" has its meaning only when it stands alone: "all a1" is taken as two agents' names. A set
  // drops repeats, so "all all" still means all.
  const bool all = targets == std::set<std::string>{"all"};
  // No set at all stands for all agents, which is why a line that names nobody is refused above
  // and not passed on as an empty one.
  fake->setBusy(all ? std::nullopt : std::optional(targets));
  return say(L(all ? "Every agent counts as at work." : "Only these agents count as at work.")), true;
}

const Action kActions[] = {
    {"setup", "", "set Di duver up", cloudSetup},
    {"wake", "", "wake Di duver", cloudWake},
    {"send", "<folder>", "send a folder to Di duver", cloudSend},
    {"bring-back", "<project>", "bring a project's work back from Di duver", cloudBringBack},
    {"delete-project", "<name> [delete]", "delete a project on Di duver (its warning first)", cloudDeleteProject},
    {"sign-in", "<claude|codex>", "sign an agent in on Di duver", cloudSignIn},
    {"signing-in", "<claude|codex>", "where the agent's sign-in on Di duver stands, and how it goes on",
     cloudSigningIn},
    {"code", "<code>", "the code the sign-in asks for", cloudCode},
    {"cancel-sign-in", "", "cancel the sign-in", cloudCancelSignIn},
    {"key", "<kind> [<key>]", "sign an agent in on Di duver with its key (without one: which key)", cloudKey},
    {"sign-out", "<kind>", "sign an agent out on Di duver", cloudSignOut},
    {"leaving", "[<agent>]", "I'm leaving: the marked agents (or this one) go on there", cloudLeaving},
    {"folders", "", "bring over the suggested folders", cloudFolders},
    {"first-job", "<project> <kind> <words>", "start the first job on Di duver", cloudFirstJob},
    {"welcome", "[projects|sign-in|job]", "the welcome after Di duver is ready, at its step or at this one",
     cloudWelcome},
    {"welcome-next", "", "the welcome's next step", cloudWelcomeNext},
    {"welcome-back", "", "the welcome's step before", cloudWelcomeBack},
    {"welcome-skip", "", "skip the welcome", cloudWelcomeSkip},
    {"welcome-finish", "", "end the welcome as done", cloudWelcomeFinish},
    {"delete", "[delete]", "delete Di duver with everything on it (its warning first; say delete twice)", cloudDelete},
    {"keep", "<agent>", "keep going on Di duver when this Mac is off", cloudKeep},
    {"stay", "<agent>", "stay on this Mac when it's off", cloudStay},
    {"agent", "<agent>", "the agent on Di duver: its mark, what it means, where it went", cloudAgent},
    {"unmark", "<agent or mark id>", "take the agent's mark away", cloudUnmark},
    {"goodbye", "<sleep|lid|shutdown|logout>", "say goodbye as this Mac sleeps, closes, shuts down or logs out",
     cloudGoodbye},
    {"moved-back", "<agent>", "bring back what moved to Di duver", cloudMovedBack},
    {"dismiss", "", "dismiss the notices", cloudDismiss},
    {"continue", "<agent or task> [stop]", "its task goes on there (stop: and ends here)", cloudContinue},
    {"task-back", "<task>", "bring back a task's work", cloudTaskBack},
    {"cancel", "<transfer id>", "cancel the transfer", cloudCancel},
    {"remove-phone", "<device id>", "remove the phone from Di duver", cloudRemovePhone},
    {"fake", "[step|hold on|off|fail [<code> <words>]|busy all|<agent>…]",
     "the simulated machine: its calls, a step, held time, the next call failing, the agents at work", cloudFake},
};

}  // namespace

// Gathers the whole state as lines, in an order from the machine down to single transfers and
// phones. It works without a status: what needs one is skipped, while set-up, welcome, work under
// way, notices and the actions still show.
std::vector<std::string> cloudListing(const AppModel& model) {
  const auto& cloud = model.cloudModel();
  const auto now = model.clock()->wall();
  std::vector<std::string> out;
  const auto& status = cloud.cloud.get();
  out.push_back(status ? cloudLine(*status) : L("Di duver: not read yet"));
  if (status) out.push_back("  " + CloudWords::machineDetail(*status, now));
  if (status && status->hours)
    out.push_back(L("Hours: %@ · %@", {CloudWords::hours(*status->hours), CloudAutoWords::hoursLeft(*status->hours)}));
  // A stage means that set-up is going on; the failure is looked at only when there is none. The
  // run is tested on its own, since elapsed time and slowness need it and the stage doesn't.
  if (auto stage = cloud.cloudSetupStage()) {
    auto run = cloud.cloudSetup.get();
    // Asks for the stage one number further on. When there is none, the "then" part is left out.
    auto next = VornKit::CloudSetupStages::made(static_cast<int>(*stage) + 1);
    out.push_back(L("Set-up: %@", {VornKit::words(*stage)}) + (run ? " · " + run->elapsed(now) : "") +
                  (run && run->slow(now) ? L(" · slow") : "") + (next ? L(" · then %@", {VornKit::words(*next)}) : ""));
  } else if (auto run = cloud.cloudSetup.get(); run && run->failed) {
    out.push_back(L("Set-up failed: %@", {*run->failed}));
  }
  const auto& welcome = cloud.cloudWelcome.get();
  if (welcome.pending())
    out.push_back(L("Welcome: step %lld of %lld, %@ · cloud welcome",
                    {welcome.step.number(), CloudWelcome::Step::allCases().size(), welcome.step.title()}));
  if (!cloud.cloudBusy.get().empty()) {
    std::string busy;
    for (const auto& key : cloud.cloudBusy.get()) busy += (busy.empty() ? "" : ", ") + key;
    out.push_back(L("Under way: %@", {busy}));
  }
  if (status) {
    for (auto kind : VornKit::CloudKinds::all)
      out.push_back(fmt::format("{}: {}", kindName(std::string(kind)), CloudWords::signIn(std::string(kind), status)));
    for (const auto& kind : cloud.cloudSignedOut()) out.push_back(CloudWords::signedOut(kind));
    for (const auto& project : status->projects) {
      out.push_back(L("Project %@: %@", {project.name, CloudWords::project(project)}));
      out.push_back("  " + CloudWords::comesBack(project));
      if (auto last = cloud.transfer(project.name)) out.push_back("  " + L("Last: %@", {CloudWords::transfer(*last)}));
    }
    out.push_back(fmt::format("{}: {}", CloudAutoWords::settingsTitle(), CloudAutoWords::settingsRule()));
    // This app has no agent menu: the command that marks one stands in for it.
    if (status->marks.empty()) out.push_back(L("No agent is marked: cloud keep <agent> marks one."));
    // The inbox may not be there yet. The marks are listed all the same, only without the copy's
    // name.
    const auto& inbox = model.inbox.get();
    for (const auto& mark : status->marks) {
      auto line = L("Mark %@ (%@): %@", {mark.markId, mark.target, CloudAutoWords::row(mark, now)});
      if (inbox)
        for (const auto& entry : inbox->entries)
          if (entry.target == mark.target)
            if (auto copy = cloud.cloudCopy(entry)) line += L(" · on Di duver as %@", {copy->target});
      out.push_back(line);
    }
    if (cloud.canLeave()) {
      const auto leavers = cloud.leavers();
      std::string names;
      // The first name brings the opening bracket and the line below closes it only when there was
      // a name: two leavers give " (a, b)", none gives nothing.
      for (const auto& entry : leavers) names += (names.empty() ? " (" : ", ") + shownName(entry);
      out.push_back(fmt::format("{}: {}{} · cloud leaving", CloudAutoWords::leaveButton(),
                                CloudAutoWords::leaving(static_cast<std::int64_t>(leavers.size())),
                                names.empty() ? "" : names + ")"));
    }
    for (const auto& transfer : cloud.cloudTransfers())
      out.push_back(
          L("Transfer %@: %@ · %@", {transfer.transferId, CloudWords::transfer(transfer), percent(transfer)}));
    // The Macs in the machine's room are no phones to remove.
    for (const auto& device : status->devices)
      if (device.kind != "mac") out.push_back(L("Phone %@: %@", {device.deviceId, device.name}));
  }
  // Outside the status block on purpose of order: notices come from the model itself, so they are
  // listed even before a status is read.
  for (const auto& notice : cloud.cloudNotices()) out.push_back(L("Notice: %@", {CloudAutoWords::notice(notice)}));
  for (const auto& line : actionLines("cloud", kActions)) out.push_back("  " + line);
  return out;
}

// Gives the current notice once. `told` belongs to the caller and must be kept between calls: it
// holds the id last told, and the same id gives nothing again. When there is no notice it is left
// alone, so one that goes and comes back under the same id isn't repeated. Only one id is
// remembered.
std::optional<std::string> newCloudNotice(const CloudModel& cloud, std::optional<std::string>& told) {
  auto notice = cloud.cloudNotice();
  if (!notice || notice->id == told) return std::nullopt;
  told = notice->id;
  return L("Notice: %@", {CloudAutoWords::notice(*notice)});
}

namespace {

void cloud(Commands& c, Words& words) {
  // Skipping blanks first makes "cloud" and "cloud" with trailing spaces the same: both reach the
  // end of the line and list. Otherwise the stream stands at the action's first letter, ready for
  // runAction.
  if ((words >> std::ws).eof()) {
    // One message, so the screen lists every line together.
    std::string listing;
    for (const auto& line : cloudListing(c.port.model())) listing += (listing.empty() ? "" : "\n") + line;
    return say(listing);
  }
  runAction(c, "cloud", kActions, words);
}

// The same kActions table is given to this row, to runAction and to the listing, so an added
// action appears in all three places.
const Command kCloud[] = {
    {"cloud", "[action [words]]", "Di duver's status, set-up, marks, transfers, phones and notices; an action runs",
     cloud, kActions},
};

}  // namespace

// The span points at a table that lives as long as the program, so callers may keep it.
std::span<const Command> cloudCommands() { return kCloud; }

}  // namespace VornApp

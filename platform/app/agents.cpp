/*
 * Carries out the commands that show and steer agents, and prints two kinds of news on its own. A
 * command takes its agent from c.agent or its kind from the remaining words, asks the agents
 * model, and shows the answer in a callback as a page of lines or one spoken line. Such callbacks
 * run later, so they hold copies of what they need and a weak pointer to the app model, and stop
 * quietly when it is gone. kAgents ties the functions to the words that call them, and
 * agentCommands hands that table out.
 */
#include "agents.h"

#include "rows.h"
#include "rows_actions.h"

#include "base/utf8/utf8.h"
#include "vornkit/agents/agent_frame.h"
#include "vornkit/agents/agent_kind.h"
#include "vornkit/agents/agent_setup.h"
#include "vornkit/attention/away_words.h"
#include "vornkit/cloud/cloud_auto_words.h"
#include "vornkit/agents/outside_agents.h"
#include "vornkit/agents/why_asking.h"
#include "vornkit/core_link/core_locator.h"
#include "vornkit/inbox/allow_words.h"
#include "vornkit/panex_setup/panex_setup.h"
#include "vornkit/views/markdown_block.h"
#include "vornkit/views/terminal_text.h"
#include "vornshared/models/conductor_words.h"
#include "vornshared/words/words.h"
#include "vornshared/words/localized.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

namespace VornApp {

using VornShared::L;

using VornKit::AgentFrame::Tab;
using VornShared::Entry;

namespace {

using Look = Line::Look;

// Another agent editing the agent's files: the warning, the road to the
// other's page and to the words that ask this one to wait; a tag when its
// own edit of a shared file is still to come.
void overlapLines(const VornKit::AgentsModel& agents, const Entry& entry, std::vector<Line>& out) {
  // Shown independently of the test below, so an overlap that is still to come is tagged even when
  // there is no present one.
  if (auto pending = agents.pendingOverlap(entry))
    out.push_back({VornKit::OverlapWords::tag(VornKit::other(*pending, entry.target)), Look::check});
  auto overlap = agents.overlap(entry);
  if (!overlap) return;
  const auto other = VornKit::other(*overlap, entry.target);
  out.push_back({VornKit::OverlapWords::card(*overlap, entry.target), Look::risky});
  out.push_back({fmt::format("agent {}: {}", other, VornKit::OverlapWords::open(other)), Look::quiet});
  // The line that offers the wait command appears only when there are words to send.
  if (auto words = VornKit::words(*overlap, entry.target))
    out.push_back({fmt::format("wait {}: {} · {}", entry.target, VornKit::OverlapWords::sendTo(entry.target), *words),
                   Look::quiet});
}

// The cloud action the page offers, as the command that runs it.
std::optional<std::string> cloudCommand(const VornKit::AppModel& model, const Entry& entry) {
  using VornKit::AgentFrame::CloudButton;
  auto button = VornKit::AgentFrame::cloudButton(entry, model.cloudModel().mark(entry));
  if (!button) return std::nullopt;
  switch (*button) {
    case CloudButton::send:
      // The working folder is preferred and the root is the fallback. With neither there is no
      // folder to name, so no command is offered.
      if (auto folder = entry.cwd ? entry.cwd : entry.root) return L("Send to Di duver: %@", {"cloud send " + *folder});
      return std::nullopt;
    case CloudButton::bringBack:
      // Without a project the name is the last part of the working folder: "/work/shop" gives
      // "shop".
      return L("Bring back from Di duver: %@",
               {"cloud bring-back " +
                entry.project.value_or(std::filesystem::path(entry.cwd.value_or("")).filename().string())});
    case CloudButton::moveOne:
      return VornKit::CloudAutoWords::moveOne() + ": cloud leaving " + entry.target;
    case CloudButton::bringBackMoved:
      return L("Bring back from Di duver: %@", {"cloud moved-back " + entry.target});
  }
  return std::nullopt;
}

// The header: the name in the agent's colour with where it runs, its kind
// by its dot's colour, what it does now, the cloud action it offers, and
// for one running elsewhere why Vorn can't answer it.
std::vector<Line> header(const VornKit::AppModel& model, const Entry& entry) {
  const auto& agents = model.agentsModel();
  const auto kind = VornKit::AgentKind::init(entry.kind);
  // The first two lines are there for all entries; what follows is added only where it applies, so
  // the page's length varies.
  std::vector<Line> out{{fmt::format("{} · {}", shownName(entry), VornKit::AgentFrame::statusLine(entry, homeFolder())),
                         Look::agent, agents.hue(entry.target)},
                        {"● " + kind.name(), Look::kind, 0, kind.dot()}};
  if (auto command = cloudCommand(model, entry)) out.push_back({*command, Look::quiet});
  if (auto place = VornKit::AgentHeader::place(entry); !place.empty()) out.push_back({place, Look::quiet});
  // An agent that runs elsewhere gets its tag, then either a waiting line with where to answer it,
  // or just a note.
  if (VornKit::Elsewhere::runsElsewhere(entry)) {
    out.push_back({VornKit::Elsewhere::tag(entry), Look::quiet});
    if (entry.needsYou) out.push_back({VornKit::Elsewhere::waiting(entry), Look::check});
    out.push_back({entry.needsYou ? VornKit::Elsewhere::answerThere(entry) : VornKit::Elsewhere::note(entry)});
  }
  // The reply is dereferenced without a test of its own, so this relies on waitsForReply being
  // true only when waitingReply is set.
  if (VornKit::waitsForReply(entry)) {
    out.push_back({VornKit::ReplyWords::group(), Look::heading});
    out.push_back({VornKit::ReplyWords::line(*entry.waitingReply)});
    if (entry.app) out.push_back({VornKit::ReplyWords::answerIn(*entry.app), Look::quiet});
  }
  if (entry.allowed) out.push_back({VornKit::AllowWords::tag() + ": " + entry.allowed->words, Look::low});
  if (model.inboxModel().inReads(entry)) {
    const auto& reads = VornKit::AllowWords::readsHint();
    out.push_back({fmt::format("{}: {}", reads.key, reads.does), Look::quiet});
  }
  if (auto move = agents.moveOf(entry)) out.push_back({VornKit::AgentsModel::moveLine(*move), Look::quiet});
  overlapLines(agents, entry, out);
  // Two steps have to succeed: a run is found for the entry, and it has a part for this agent. The
  // conductor is then read without a further test, which counts on such an entry having one.
  if (auto run = model.tasksModel().run(entry))
    if (auto part = run->part(entry.target))
      out.push_back({fmt::format("{} · {}", VornShared::ConductorWords::tag(*entry.conductor),
                                 VornShared::ConductorWords::line(*part)),
                     Look::quiet});
  if (auto spend = model.attentionModel().spendFor(entry))
    out.push_back({VornShared::SpendWords::line(*spend), Look::quiet});
  return out;
}

// Appends to out instead of returning lines, so an agent's message lands directly behind the rows
// already there. The last branch takes whatever is left to be a heading, and std::get throws for
// anything else: a new kind of block needs its own branch before it.
void markdown(const std::string& text, std::vector<Line>& out) {
  for (const auto& block : VornKit::MarkdownBlock::blocks(text)) {
    using B = VornKit::MarkdownBlock;
    if (const auto* p = std::get_if<B::paragraph>(&block.value)) {
      out.push_back({p->text});
    } else if (const auto* item = std::get_if<B::item>(&block.value)) {
      // Indents by two spaces plus two for each level: depth 0 gives 2, depth 2 gives 6.
      out.push_back(
          {std::string(2 * static_cast<std::size_t>(item->depth) + 2, ' ') + item->marker + " " + item->text});
    } else if (const auto* code = std::get_if<B::code>(&block.value)) {
      std::size_t at = 0;
      // Splits the code at its newlines. For "a\nb", at goes 0, 2, 4 and stops beyond the size of
      // 3. Because the test includes the size itself, empty code still gives one line and a final
      // newline gives an empty last one. The min turns "no newline found" into the end of the
      // text.
      while (at <= code->text.size()) {
        auto end = std::min(code->text.find('\n', at), code->text.size());
        out.push_back({"    " + code->text.substr(at, end - at), Look::quiet});
        at = end + 1;
      }
    } else {
      out.push_back({std::get<B::heading>(block.value).text, Look::heading});
    }
  }
}

// Works in two passes: the layout turns messages into items, using the wall clock and calendar,
// and blocks then splits these into groups of tool activity and single rows. A tool group becomes
// one line per activity, with failed ones marked.
std::vector<Line> conversation(const VornKit::AppModel& model, const std::vector<VornKit::ChatMessage>& messages) {
  std::vector<Line> out;
  auto items = VornKit::ChatLayout::items(messages, model.clock()->wall(), model.calendar());
  for (const auto& block : VornKit::AgentFrame::blocks(items)) {
    if (const auto* tools = std::get_if<VornKit::AgentFrame::Block::tools>(&block.value)) {
      for (const auto& activity : tools->lines)
        out.push_back({"  · " + activity.line(), activity.failed ? Look::refused : Look::quiet});
      continue;
    }
    // A block that isn't a tool group must be an item, or std::get throws. A row that is none of
    // the three kinds below adds no line.
    const auto& row = std::get<VornKit::AgentFrame::Block::item>(block.value).row;
    if (const auto* divider = std::get_if<VornKit::ChatItem::divider>(&row.value)) {
      out.push_back({"── " + divider->text + " ──", Look::quiet});
    } else if (const auto* you = std::get_if<VornKit::ChatItem::you>(&row.value)) {
      out.push_back({L("You: %@", {you->text}), Look::label});
    } else if (const auto* agent = std::get_if<VornKit::ChatItem::agent>(&row.value)) {
      markdown(agent->text, out);
    }
  }
  return out;
}

// Empty lines and lines of spaces are dropped from the end only, so the page stops at the last
// text while gaps inside the screen stay. A blank screen gives no lines.
std::vector<Line> screenText(const VornKit::TerminalScreen& screen) {
  std::vector<Line> out;
  std::istringstream lines(VornKit::TerminalText::plain(screen.text));
  for (std::string line; std::getline(lines, line);) out.push_back({line});
  while (!out.empty() && out.back().text.find_first_not_of(' ') == std::string::npos) out.pop_back();
  return out;
}

// Joins the hints as key and meaning, with two spaces between pairs and none before the first.
std::string hints(const Entry& entry, Tab tab) {
  std::string out;
  for (const auto& hint : VornKit::AgentFrame::hints(tab, entry.needsYou, false))
    out += (out.empty() ? "" : "  ") + hint.key + " " + hint.does;
  return out;
}

// The page of the entry's agent on that tab: header, body, keys (which the
// screen moves to its key line).
void showAgentPage(Commands& c, const Entry& entry, Tab tab) {
  auto& model = c.port.model();
  // Set at once, before the model answers, so it names this agent and tab even when the request
  // then fails and no page is shown.
  c.paging = Paging{entry.target, tab == Tab::terminal, hints(entry, tab)};
  // Both tabs end here with their body lines. The entry is a copy from the time of the command,
  // while the header's other facts are read from the model when the answer arrives. c isn't
  // captured, so the callback doesn't depend on it still being there.
  auto finish = [weak = model.weak_from_this(), entry, tab](std::vector<Line> body) {
    auto model = weak.lock();
    if (!model) return;
    auto page = header(*model, entry);
    // The keys answer this agent's question: it is on its page, under its name.
    if (entry.needsYou && entry.question) questionLines(entry, page);
    // The body comes from a chat or another terminal, so control characters are taken out of its
    // text. The line is rebuilt from three fields: any other field of Line that a body line sets
    // would be lost here.
    for (auto& line : body) page.push_back({utf8::without_controls(line.text), line.look, line.hue});
    page.push_back({hints(entry, tab), Look::quiet});
    showPage(std::move(page));
  };
  if (tab == Tab::terminal)
    return model.agentsModel().terminal(entry.target, [finish](auto screen) {
      if (!screen) return say(L("No screen: %@", {screen.error().errorDescription()}));
      finish(screenText(*screen));
    });
  // Locks the model a second time, because laying out the conversation needs its clock and
  // calendar.
  model.agentsModel().chat(entry.target, [finish, weak = model.weak_from_this()](auto chat) {
    auto model = weak.lock();
    if (!model) return;
    if (!chat) return say(L("No conversation: %@", {chat.error().errorDescription()}));
    // A conversation that can't be had isn't treated as an error: the page is still shown, with
    // the reason, or an empty line, as its body.
    if (!chat->available || !chat->messages) return finish({{chat->reason.value_or(""), Look::quiet}});
    finish(conversation(*model, *chat->messages));
  });
}

// Relies on c.agent being set before the command runs, as do the other commands here that act on
// an agent.
void agentPage(Commands& c, Words&) { showAgentPage(c, *c.agent, Tab::chat); }

void agentScreen(Commands& c, Words&) { showAgentPage(c, *c.agent, Tab::terminal); }

// Everything left in words is typed, and nothing at all brings the usage line. An agent that runs
// elsewhere is turned away before the model is asked.
void typeInto(Commands& c, Words& words) {
  auto text = rest(words);
  if (text.empty()) return say(takesWords("type", "<agent> <words>"));
  const auto& row = c.agent;
  if (VornKit::Elsewhere::runsElsewhere(*row)) return say(VornKit::Elsewhere::note(*row));
  // row refers into c, so the callback gets a copy of the name rather than the reference.
  c.port.model().agentsModel().type(text, row->target, [name = shownName(*row)](auto typed) {
    say(typed ? L("Typed into %@.", {name}) : L("Not typed: %@", {typed.error().errorDescription()}));
  });
}

void suggest(Commands& c, Words&) {
  const auto& row = c.agent;
  c.port.model().agentsModel().suggestions(row->target, [name = shownName(*row)](auto steps) {
    if (!steps) return say(L("No suggestions: %@", {steps.error().errorDescription()}));
    // No suggestions is an ordinary answer with its own sentence, kept apart from the error above
    // so that no page with a bare heading appears.
    if (steps->empty()) return say(L("No next steps are suggested for %@ now.", {name}));
    std::vector<Line> page{{L("Next steps for %@", {name}), Look::heading}};
    for (const auto& step : *steps) page.push_back({"  · " + step});
    showPage(std::move(page));
  });
}

void moveIn(Commands& c, Words&) {
  const auto& row = c.agent;
  // The order of the tests matters for the answer: an agent that already runs here hears so, and
  // only one that runs elsewhere is tested for whether it can be moved.
  if (!VornKit::Elsewhere::runsElsewhere(*row)) return say(L("%@ already runs in Vorn.", {shownName(*row)}));
  if (!VornKit::Elsewhere::canMoveIn(*row))
    return say(L("Only Claude Code and Codex agents move into Vorn; %@ stays where it runs.", {shownName(*row)}));
  // A copy, so that giving it the shown name as title leaves the command's own entry unchanged.
  // Nothing is said here once the move is asked for.
  auto entry = *row;
  entry.title = shownName(entry);
  c.port.model().agentsModel().moveIn(entry);
}

// The agents' programs on the search path, each run for its version off the main queue.
void lookOnPath(VornKit::AppModel& model, std::function<void(VornKit::AgentsOnMac)> done) {
  // Read before the job starts and copied into it, so the background work uses neither the model
  // nor the environment.
  auto searchPath = VornKit::CoreLocator::searchPath(VornShared::processEnvironment());
  model.background().run([searchPath] { return VornKit::AgentsOnMac::look(searchPath); }, model.mainQueue(),
                         std::move(done));
}

void providers(Commands& c, Words&) {
  auto& model = c.port.model();
  // Two requests run one after the other: the accounts first, then the look at the search path.
  // The page travels inside the second callback, which is mutable so that it can add a line and
  // move the page on. An error or an empty list ends the command before the second request.
  model.agentsModel().providers([weak = model.weak_from_this()](auto found) {
    auto model = weak.lock();
    if (!model) return;
    if (!found) return say(L("No providers: %@", {found.error().errorDescription()}));
    // The service lists these two, once it has asked them in the background.
    if (found->empty())
      return say(
          L("No Claude Code or Codex account is known: neither program is found, or the service is still asking "
            "them (providers again in a few seconds). setup shows every agent's program."));
    std::vector<Line> page{{L("Claude Code's and Codex's accounts"), Look::heading}};
    for (const auto& status : *found) page.push_back({"  " + VornKit::line(status)});
    // The programs the app can move agents in from, as the search path has them.
    lookOnPath(*model, [page = std::move(page)](VornKit::AgentsOnMac onPath) mutable {
      // The extra line is optional, but the page is shown either way; it appears only once this
      // second look is done.
      if (auto names = onPath.foundNames()) page.push_back({L("%@ on the search path.", {*names}), Look::quiet});
      showPage(std::move(page));
    });
  });
}

// What the set-up page's plan says to do next, as commands.
std::string nextStep(const std::vector<VornKit::AgentSetup>& agents) {
  using Step = VornKit::AgentSetup::Step;
  // The order sets the priority. An agent that can start work wins over another still being set
  // up, and a running set-up wins over advice to start one. The test for an empty list must stay
  // before the call to front.
  if (VornKit::AgentInstallPlan::canContinue(agents)) return L("Ready for a task: task <folder> <words> starts one.");
  if (std::ranges::any_of(agents, &VornKit::AgentSetup::isBusy)) return L("Setting up: setup again shows how it goes.");
  if (agents.empty()) return L("No agent program is listed.");
  const auto& first = agents.front();
  // A failed step is read by whether a version is known. With one the program is there, so signing
  // in is what to repeat; without one the advice is to install.
  const bool signIn = first.step == Step::signedOut || (first.step == Step::failed && first.version);
  return L("%@: %@ %@, or install <kind> or signin <kind> for another.",
           {VornKit::AgentInstallPlan::primary(agents), signIn ? "signin" : "install", first.kind});
}

void setup(Commands& c, Words&) {
  auto& model = c.port.model();
  // Each program is run for its version and sign-in: that takes seconds.
  say(L("Looking at the agents' programs…"));
  // The launch time is copied out of c now, since the callback runs after this function has
  // returned.
  model.agentsModel().agentsSetup([weak = model.weak_from_this(), launched = c.port.launched](auto agents) {
    auto model = weak.lock();
    if (!model) return;
    if (!agents) return say(L("No set-up: %@", {agents.error().errorDescription()}));
    std::vector<Line> page{{L("Agents on this machine"), Look::heading}};
    // Name and kind are padded to 14 and 9 columns so that the details line up. The kind is shown
    // because it is the word that install and signin take.
    for (const auto& agent : *agents)
      page.push_back({fmt::format("  {:<14} {:<9} {}", agent.name, agent.kind, agent.detail()),
                      agent.step == VornKit::AgentSetup::Step::ready ? Look::low : Look::plain});
    page.push_back({nextStep(*agents), Look::label});
    // Adds a line only when a time from launch to sign-in is known.
    if (auto after = VornKit::AgentInstallPlan::signedInAfter(launched, model->clock()->wall(), *agents))
      page.push_back(
          {L("Ready %@ after the app started.", {VornKit::AwayWords::duration(static_cast<std::int64_t>(*after))}),
           Look::quiet});
    showPage(std::move(page));
  });
}

// Looks again every two seconds while the kind's install or sign-in runs,
// and says how it ended: the service runs it in a terminal of its own.
void followSetup(const std::weak_ptr<VornKit::AppModel>& weak, const std::string& kind) {
  // Each round makes one look and, if needed, starts the next from its callback. Between rounds
  // only the kind and a weak pointer are held, so waiting doesn't keep the app alive, and the
  // chain ends when the model is gone.
  auto model = weak.lock();
  if (!model) return;
  (void)model->clock()->after(VornKit::seconds(2), [weak, kind] {
    auto model = weak.lock();
    if (!model) return;
    // The timer's callback doesn't touch the agents model itself but posts the look to the main
    // queue. The model is locked again there, as it may have gone in between.
    model->mainQueue().post([weak, kind] {
      auto model = weak.lock();
      if (!model) return;
      model->agentsModel().agentsSetup([weak, kind](auto agents) {
        // One failed look doesn't end the watch; it tries again two seconds later, without a
        // limit. A kind that is no longer listed ends it without a word.
        if (!agents) return followSetup(weak, kind);
        auto agent = std::ranges::find(*agents, kind, &VornKit::AgentSetup::kind);
        if (agent == agents->end()) return;
        if (agent->isBusy()) return followSetup(weak, kind);
        // Reached only when the kind is listed and no longer busy, so this tells of success and
        // failure alike, in the words of detail.
        say(fmt::format("{}: {}", agent->name, agent->detail()));
      });
    });
  });
}

// One set-up step on a kind: its new state in words, and how it ends.
void setupStep(Commands& c, Words& words,
               void (VornKit::AgentsModel::*step)(
                   const std::string&, std::function<void(VornKit::AppModel::Outcome<VornKit::AgentSetup>)>)) {
  // Without a word the kind stays empty and is passed on as it is; an error that comes back is
  // what the person sees.
  std::string kind;
  words >> kind;
  auto& model = c.port.model();
  (model.agentsModel().*step)(kind, [weak = model.weak_from_this()](auto agent) {
    if (!agent) return say(agent.error().errorDescription());
    say(fmt::format("{}: {}", agent->name, agent->detail()));
    // Followed only while something runs. A step that is already over has been told in full by the
    // line above. The kind is taken from the answer, not from the typed word.
    if (agent->isBusy()) followSetup(weak, agent->kind);
  });
}

// Installing and signing in differ only in the model's method that is handed over; the answer and
// the follow-up are shared.
void install(Commands& c, Words& words) { setupStep(c, words, &VornKit::AgentsModel::installAgent); }
void signIn(Commands& c, Words& words) { setupStep(c, words, &VornKit::AgentsModel::signInAgent); }

void cancelSetup(Commands& c, Words& words) {
  std::string kind;
  words >> kind;
  auto& model = c.port.model();
  // The service answers a cancel with the kind's state either way: whether
  // anything ran shows only before it.
  model.agentsModel().agentsSetup([weak = model.weak_from_this(), kind](auto agents) {
    auto model = weak.lock();
    if (!model) return;
    // A failed look counts as nothing running. The cancel below is sent all the same, so only the
    // choice of sentence depends on this.
    const bool running = agents && std::ranges::any_of(*agents, [&](const VornKit::AgentSetup& agent) {
                           return agent.kind == kind && agent.isBusy();
                         });
    model->agentsModel().cancelAgentSetup(kind, [running](auto agent) {
      if (!agent) return say(agent.error().errorDescription());
      say(running ? L("Stopped. %@: %@", {agent->name, agent->detail()})
                  : L("Nothing of its set-up was running. %@: %@", {agent->name, agent->detail()}));
    });
  });
}

void hook(Commands& c, Words& words) {
  std::string choice;
  words >> choice;
  // Used for both requests below, so a change to the hook is answered with the same sentence as a
  // question about it. The path is added in brackets only when the status has one.
  auto told = [](auto status) {
    if (!status) return say(L("Hook: %@", {status.error().errorDescription()}));
    const std::string where = status->path ? " (" + *status->path + ")" : "";
    say(status->installed ? L("Claude Code's permission hook is installed%@.", {where})
                          : L("Claude Code's permission hook is not installed%@.", {where}));
  };
  auto& agents = c.port.model().agentsModel();
  // Without a word the command only asks and changes nothing.
  if (choice.empty()) return agents.hookStatus(told);
  agents.setHook(choice == "on", told);
}

// In each row: the command's word, its arguments, its help text and its function. Several of these
// words also stand in texts above, such as "setup again" or "agent" with a name, so renaming one
// means changing those too.
const Command kAgents[] = {
    {"agent", "[row|agent]", "the agent's page: its conversation (o; T on it: its screen; Esc back)", agentPage},
    {"screen", "[row|agent]", "the agent's terminal screen as text", agentScreen},
    {"type", "<agent> <words>", "type the words into the agent and press Enter", typeInto},
    {"suggest", "[row|agent]", "suggested next steps for the agent", suggest},
    {"movein", "[row|agent]", "move an agent running in another terminal into Vorn", moveIn},
    {"setup", "", "the agents' programs on this machine and what each needs", setup},
    {"install", "<claude|codex|vibe|opencode|grok>", "install that agent's program", install},
    {"signin", "<claude|codex|vibe|opencode|grok>", "sign that agent's program in", signIn},
    {"cancelsetup", "<claude|codex|vibe|opencode|grok>", "stop a running install or sign-in", cancelSetup},
    {"providers", "", "Claude Code's and Codex's programs found and their accounts", providers},
    {"hook", "[on|off]", "Claude Code's permission hook: see it, install it or remove it", hook},
};

}  // namespace

// The table lasts as long as the program, so the span stays valid for whoever keeps it.
std::span<const Command> agentCommands() { return kAgents; }

VornShared::Subscription watchReplies(VornKit::AppModel& model) {
  // Made once and shared with the observer, so what it remembers carries over from one list to the
  // next. If it were made inside the callback, each list would be compared with nothing.
  auto watch = std::make_shared<VornKit::ReplyWatch>();
  return model.inbox.observe([watch](const std::optional<VornShared::InboxList>& list) {
    // No list yet is not the same as an empty one: it is skipped and never reaches the watch.
    if (!list) return;
    for (const auto& entry : watch->toTell(list->entries, true)) say(VornKit::ReplyWords::told(shownName(entry)));
  });
}

VornShared::Subscription watchFirstRun(VornKit::AppModel& model) {
  return model.agentsModel().firstRun.observe([weak = model.weak_from_this()](const std::optional<Entry>& entry) {
    auto model = weak.lock();
    // The value may be empty, which means there is no agent to announce.
    if (!model || !entry) return;
    // Tells the agents model that the first run has been taken up, before the person reads about
    // it.
    model->agentsModel().firstRunOpened();
    say(L("%@ is ready for its first job: agent %@ opens its page.", {shownName(*entry), shownName(*entry)}));
  });
}

}  // namespace VornApp

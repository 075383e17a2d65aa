/*
 * Turns one typed line into one action. Commands::run tries the line in a fixed order: a waiting
 * pairing ask, a row number, a command from the table, then a listed agent's name, so an earlier
 * reading hides a later one. A table row carries its own argument grammar, which run checks
 * through take before the handler sees the words and which completions reads to offer the next
 * word. Handlers act through the port, the window and the voice held by Commands, and report with
 * say. Replies that come later arrive in callbacks.
 */
#include "commands.h"

#include "agents.h"
#include "away.h"
#include "bindings.h"
#include "cloud.h"
#include "commits.h"
#include "conductor.h"
#include "diagnostics.h"
#include "panex.h"
#include "phone.h"
#include "review.h"
#include "rows_actions.h"
#include "settings.h"
#include "talk.h"
#include "tasks.h"
#include "watching.h"

#include "vornshared/words/localized.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

namespace VornApp {

using VornShared::L;

namespace {

// A tab's name is tried before its number. “t 2” matches no name, so number gives 2, while a named
// tab is turned into its number first; both then go the same way to Commands::tab. A word that is
// neither gets the list of tabs instead.
void showTab(Commands& c, Words& words) {
  std::string which;
  words >> which;
  auto named =
      std::ranges::find_if(VornKit::inboxTabs, [&](auto tab) { return sameWord(typedWord(VornKit::id(tab)), which); });
  auto tabNumber =
      named != VornKit::inboxTabs.end() ? std::optional<std::size_t>(VornKit::number(*named)) : number(which);
  if (!tabNumber) return say(L("Which tab? t <number>: %@.", {tabsWords()}));
  c.tab(*tabNumber);
}

// A question is listed under every filter: the line says so beside the kind shown.
void showKind(Commands& c, Words& words) {
  auto named = rest(words);
  // A copy, not a reference, since c.kind changes the scope in place and the comparison below
  // needs the old value.
  const auto before = c.window.scope;
  c.kind(named.empty() ? std::nullopt : std::optional(named));
  // An unchanged scope after a named kind means c.kind turned it down and has spoken already. With
  // no kind named, an unchanged scope is no refusal: every kind was shown before, and the line
  // still confirms it.
  if (c.window.scope == before && !named.empty()) return;  // refused, and said why
  const auto& kind = c.window.scope.kind;
  say(kind ? L("Showing the %@ agents, and any other agent that needs you.", {*kind})
           : L("Showing every kind of agent."));
}

void foldQuiet(Commands& c, Words&) {
  c.window.showingQuiet = !c.window.showingQuiet;
  say(c.window.showingQuiet ? L("Showing the agents idle for over an hour.")
                            : L("The agents idle for over an hour are folded into one line."));
}

void undoNewest(Commands& c, Words&) {
  if (!c.port.undo()) say(L("Nothing to undo."));
}

// Checked first so that an empty queue gets an answer; port.sendNow returns nothing to tell the
// two cases apart.
void sendNow(Commands& c, Words&) {
  if (!c.port.anyHeld()) return say(L("No answer is held."));
  c.port.sendNow();
}

void bannerAction(Commands& c, Words&) {
  if (!c.port.performBanner()) say(L("There's no banner with an action now."));
}

// With a panel already in the window, the port is told it was opened again; openPanel is called
// only when there is none.
void panel(Commands& c, Words&) {
  if (c.window.panel) return c.port.opened(c.window);
  c.port.openPanel(c.window);
}

// A notification's action, picked: the answer goes at once, as from the notification.
void answerNotice(Commands& c, Words& words) {
  const auto& notice = c.port.notice();
  if (!notice) return say(L("No notification of a question is shown now."));
  std::string actions;
  for (const auto& choice : notice->choices) actions += (actions.empty() ? "" : ", ") + choiceWords(choice);
  std::string word;
  words >> word;
  auto key = number(word);
  // A word that isn't a number and a number no choice has both end up as end(), so the two checks
  // below need to tell only “something was typed” from “nothing was typed”.
  auto choice = key ? std::ranges::find(notice->choices, static_cast<std::int64_t>(*key), &VornKit::Notice::Choice::key)
                    : notice->choices.end();
  if (choice == notice->choices.end() && !word.empty())
    return say(actions.empty() ? L("“%@” isn't a choice of the notice: it has none.", {word})
                               : L("“%@” isn't a choice of the notice: %@.", {word, actions}));
  if (choice == notice->choices.end())
    return say(actions.empty() ? L("%@: no actions. notice <number> picks one.", {notice->title})
                               : L("%@: %@. notice <number> picks one.", {notice->title, actions}));
  auto text = rest(words);
  // One comparison catches both mistakes: typed true with empty text is a choice missing its
  // words, and typed false with text present is a choice given words it doesn't take. The two
  // agreeing cases have unequal values and go on.
  if (choice->typed == text.empty())
    return say(choice->typed ? L("“%@” takes words: notice %lld <words>.", {choice->title, choice->key})
                             : L("“%@” takes no words.", {choice->title}));
  c.port.model().inboxModel().answerFromNotification(
      notice->agent, choice->key, text.empty() ? std::nullopt : std::optional(text), notice->question);
  // Cleared last, because notice is held by reference and choice is an iterator into its choices;
  // both must be read before the notice is replaced.
  c.port.noticed(std::nullopt);
}

void practise(Commands& c, Words&) { c.port.practise(); }

void sayWords(Commands& c, Words& words) {
  auto said = rest(words);
  if (said.empty()) return say(L("Say what? Give the words after “say”."));
  c.voice.say(c.port.model(), said);
}

// Commands are looked up before keys, so where a name is both, the command's help is shown. A
// command with actions gets one indented line for each of them under its own.
void help(Commands&, Words& words) {
  std::string name;
  if (!(words >> name)) return say(L("help <command> says what it takes, help <key> what it does; ? lists them all."));
  // The command as typed on the screen, after its ":".
  if (name.size() > 1 && name.front() == ':') name.erase(0, 1);
  const Command* command = findCommand(name);
  if (!command) {
    // Not a command: a key the inbox takes, as "?" lists it.
    if (const Binding* key = bindingOf(name)) return say(keyHelp(*key));
    return say(L("No command or key “%@”: ? lists them.", {echoed(name)}));
  }
  std::string lines = helpLine(*command);
  for (const auto& line : actionLines(command->name, command->actions)) lines += "\n  " + line;
  say(lines);
}

// Takes at most two words; when a third follows, nothingMore returns false and quitAsked is not
// reached, so a mistyped line doesn't quit.
void quit(Commands& c, Words& words) {
  std::string choice, always;
  words >> choice >> always;
  if (nothingMore(words, "q")) quitAsked(c, choice, always);
}

// The columns are name, arguments, help and handler. The arguments are more than help text: run
// passes them to take before calling the handler, and completions passes them to expectedAt, so
// rewording one also changes what the line is checked against and what is offered while typing.
const Command kInbox[] = {
    {"t", "<1-3|name>", "show the tab with that number or name", showTab},
    {"k", "[kind]", "show that kind of agent and any that needs you (again, or none: every kind)", showKind},
    {"i", "", "show or fold the agents idle for over an hour", foldQuiet},
    {"u", "", "undo the newest held answer", undoNewest},
    {"n", "", "send the held answers now", sendNow},
    {"b", "", "the banner's action", bannerAction},
    {"p", "", "practise on a made-up question", practise},
    {"panel", "", "every row by project, on the first question to answer (P; again: the window)", panel},
    {"notice", "[number [words]]", "the newest notification's actions; a number picks one, sent at once", answerNotice},
};

// The answer comes through a callback, which captures nothing and so doesn't depend on this
// Commands or the line still being there when it runs.
void voiceWords(Commands& c, Words&) {
  c.port.model().voiceModel().voiceWords([](const std::vector<std::string>& known) {
    if (known.empty()) return say(L("The recogniser is given no words of yours yet."));
    std::string out = L("The recogniser is given these words:");
    for (const auto& word : known) out += "\n  " + word;
    say(out);
  });
}

// Without a word it shows the current key and, for each possible one, the exact line that chooses
// it. With a word it saves the choice and then switches to it.
void voiceKey(Commands& c, Words& words) {
  using VornKit::VoiceKey;
  std::string word;
  words >> word;
  std::string keys;
  for (VoiceKey key : VoiceKey::allCases())
    keys += fmt::format("{}voicekey {}: {}", keys.empty() ? "" : ", ", typedWord(key.rawValue()), key.menuName());
  if (word.empty()) return say(L("The voice key: %@ · %@.", {c.voice.key().menuName(), keys}));
  // The row lists only these.
  static constexpr auto all = VoiceKey::allCases();
  const VoiceKey chosen = *std::ranges::find(all, word, [](VoiceKey key) { return typedWord(key.rawValue()); });
  // Saving comes before use: if the defaults can't be written, the voice keeps its present key,
  // and the key in use doesn't differ from the one kept for the next start.
  if (auto saved = VoiceKey::choose(chosen, c.port.model().defaults()); !saved)
    return say(L("Not saved: %@", {saved.error()}));
  c.voice.use(chosen);
  say(L("The voice key: %@. Hold it alone to talk.", {chosen.menuName()}));
}

const Command kVoice[] = {
    {"say", "<words>", "as if said while holding the voice key; “say go” confirms", sayWords},
    {"words", "", "the names the speech recogniser is given: agents, projects, folders, files", voiceWords},
    {"voicekey", "[fn|right-command|right-option]", "the key held to talk, kept for the next start", voiceKey},
};

const Command kApp[] = {
    {"help", "<command or key>", "what a command takes or a key does", help},
    {"q", "[keep|stop] [always]", "send what is held and quit; keep or stop the agents still running", quit},
};

}  // namespace

// The groups are gathered on the first call and kept in a static array, so the span returned, and
// the Command pointers findCommand takes from it, stay good after the call. The order here is also
// the order of lookup.
std::span<const CommandGroup> commandTable() {
  static const CommandGroup groups[] = {
      {"Inbox", kInbox},
      {"Rows", rowCommands()},
      {"Agents", agentCommands()},
      {"Voice", kVoice},
      {"Tasks", taskCommands()},
      {"Commits", commitCommands()},
      {"Conductor", conductorCommands()},
      {"Review", reviewCommands()},
      {"Spend and overlaps", watchingCommands()},
      {"Talk", talkCommands()},
      {"Attention", awayCommands()},
      {"Cloud", cloudCommands()},
      {"iPhone", phoneCommands()},
      {"Settings", settingsCommands()},
      {"Service and pane server", paneServerCommands()},
      {"Diagnostics", diagnosticsCommands()},
      {"App", kApp},
  };
  return groups;
}

// An exact match, and the first one wins: a name used again in a later group could not be reached
// by typing it. Returns null when no group has the name.
const Command* findCommand(std::string_view name) {
  for (const auto& group : commandTable())
    for (const auto& command : group.commands)
      if (command.name == name) return &command;
  return nullptr;
}

// The usage is padded to 20 characters and never cut. “u” fills up to 20, while “q [keep|stop]
// [always]” is 22 long and pushes its help two columns to the right.
std::string helpLine(const Command& command) {
  std::string usage(command.name);
  if (!command.arguments.empty()) usage += " " + std::string(command.arguments);
  return fmt::format("{:<20}  {}", usage, L(command.help));
}

std::vector<std::string> commandHelp() {
  std::vector<std::string> out;
  for (const auto& group : commandTable()) {
    out.push_back(L(group.name));
    // Compares the name as written in commandTable, not its translation, so renaming the group
    // there would drop this line. Answering by row isn't a table command, which is why its help is
    // added by hand.
    if (group.name == "Inbox")
      out.push_back("  <row|agent> <key> [words]   " + L("answer a row by its number or agent (line mode)"));
    for (const auto& command : group.commands) {
      out.push_back("  " + helpLine(command));
      for (const auto& line : actionLines(command.name, command.actions)) out.push_back("    " + line);
    }
  }
  return out;
}

// Nothing both when there is no phone and when no iPhone is asking. The call is qualified because
// this member hides the free function of the same name.
std::optional<std::string> Commands::pairingAsk() const {
  if (!phone || !phone->asking().get()) return std::nullopt;
  return VornApp::pairingAsk(*phone->asking().get());
}

// Rows count from 1 and index into numbered, the ids as they were last numbered on screen. If the
// first of two rows has since gone, “2” still finds the second by its id, though it is now first
// in port.rows().
void Commands::answerRow(std::size_t row, const std::string& line) {
  if (numbered.empty()) return say(L("Rows have no numbers here: select one with ↑/↓ and press a choice's key."));
  // Zero must be refused before the subtraction below: row is unsigned, and 0 - 1 would wrap to a
  // huge index.
  if (row < 1 || row > numbered.size()) return say(L("No row %lld: the rows are 1 to %lld.", {row, numbered.size()}));
  // The row as the person saw it numbered, even when rows moved since.
  auto rows = port.rows();
  auto entry = std::ranges::find(rows, numbered[row - 1], &Entry::id);
  if (entry == rows.end()) return say(L("Row %lld is gone: that agent isn't listed any more.", {row}));
  answerEntry(*entry, std::to_string(row), line);
}

// Reads the key, then takes the rest as the words of the answer: “1 use the old name” is key 1
// with that text. With no words the port gets nullopt, not an empty string. A value returned by
// port.answer is the reason it wasn't taken; named is used only to word the mistake.
void Commands::answerEntry(const Entry& entry, const std::string& named, const std::string& line) {
  Words words(line);
  std::string keyWord;
  words >> keyWord;
  auto key = number(keyWord);
  if (!key) return say(L("Give the key of a choice after the row: %@ <key>.", {echoed(named)}));
  auto text = rest(words);
  if (auto why = port.answer(entry, static_cast<std::int64_t>(*key), text.empty() ? std::nullopt : std::optional(text)))
    say(*why);
}

// An empty line does nothing. Otherwise exactly one reading of the first word is acted on, and a
// word that fits none is named back. The result is quit only when quitting was set.
Commands::Next Commands::run(const std::string& line) {
  Words words(line);
  std::string first;
  if (!(words >> first)) return Next::stay;
  // While an iPhone asks to pair, "y" and "n" answer it before their usual meaning.
  if (phone && (first == "y" || first == "n") && answerPairingAsk(*phone, first == "y")) return Next::stay;
  // A lone Escape character, arriving as the first word, is treated as the undo command.
  if (first == "\x1b") first = "u";
  // The person looks at the cloud from a `cloud` line until another command.
  port.model().cloudModel().lookAtCloud(first == "cloud");
  if (auto row = number(first)) {
    answerRow(*row, rest(words));
  } else if (const Command* command = findCommand(first)) {
    // take returns the words the handler is to read, or nothing when the line doesn't suit the
    // command; the handler then isn't run and no second message is added here.
    if (auto taken = take(command->name, command->arguments, words)) {
      Words left(*taken);
      command->run(*this, left);
    }
  } else if (auto entry = !numbered.empty() ? listedAgent(first) : std::nullopt) {
    // Where rows are numbered, a row is named by its agent as by its number.
    answerEntry(*entry, first, rest(words));
  } else {
    say(L("No command “%@”: ? lists them.", {echoed(first)}));
  }
  // Reads and resets the flag in one step, so one request to quit ends one run and isn't still set
  // for a later line.
  return std::exchange(quitting, false) ? Next::quit : Next::stay;
}

// Splits the line into finished words and the one being typed, then offers names that begin with
// the latter. “commit t” leaves “commit” finished and “t” to match; “commit ” with its space has
// an empty word, which every candidate for that place matches.
std::vector<std::string> Commands::completions(std::string_view typed) const {
  Words line{std::string(typed)};
  std::vector<std::string> before;
  for (std::string word; line >> word;) before.push_back(word);
  // The word being typed: none yet after a space.
  const std::string word = !typed.empty() && typed.back() != ' ' && !before.empty() ? before.back() : "";
  if (!word.empty()) before.pop_back();
  // A set, because an agent's shown name and target may be equal; it also puts the offers in
  // sorted order.
  std::set<std::string> found;
  auto offer = [&](std::string_view name) {
    // The length test comes first so that a name shorter than the typed word isn't compared by its
    // shorter prefix.
    if (!name.empty() && name.size() >= word.size() && sameWord(name.substr(0, word.size()), word)) found.emplace(name);
  };
  if (before.empty() && word.empty()) return {};
  if (before.empty()) {
    for (const auto& group : commandTable())
      for (const auto& command : group.commands) offer(command.name);
    return {found.begin(), found.end()};
  }
  // The rest from the row's grammar: its action's name, then what each argument takes.
  const Command* command = findCommand(before.front());
  if (!command) return {};
  std::string_view arguments = command->arguments;
  // The place among the arguments, counted from 0, with the command itself taken off: after “pr t1
  // ” two words are finished, so the place is 1, the second argument.
  std::size_t at = before.size() - 1;
  if (!command->actions.empty()) {
    if (at == 0) {
      for (const auto& action : command->actions)
        if (action.name.find(' ') == std::string_view::npos) offer(action.name);
      return {found.begin(), found.end()};
    }
    const Action* action = findAction(command->actions, before[1]);
    if (!action) return {};
    arguments = action->arguments;
    // The action's name used up one place, so its arguments count from 0 again: after “part drop ”
    // the place goes from 1 to 0. It can't go below zero, since place 0 returned above.
    --at;
  }
  const auto expected = expectedAt(arguments, at);
  for (const auto& each : expected.words) offer(each);
  // Both names are offered, since an agent may be typed by the one shown or by its target.
  if (expected.agent)
    for (const auto& entry : port.rows()) {
      offer(shownName(entry));
      offer(entry.target);
    }
  return {found.begin(), found.end()};
}

}  // namespace VornApp

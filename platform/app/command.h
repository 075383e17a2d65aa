// The record of a typed command and what its handler is given: the row
// (name, what it takes, one line of help, its handler), the words after its
// name and `Commands`, the context every handler runs in. Every feature's
// file includes this to write its rows; the table that knows every row and
// the dispatcher that runs one stand above the features, in commands.h.
// Lives on the main queue with the model.
#pragma once

#include "port.h"
#include "say.h"
#include "voice.h"

#include "vornkit/panex_setup/panex_setup.h"
#include "vornkit/phone/phone_link.h"

#include <functional>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace VornApp {

struct Commands;
class Away;
// The words typed after a command's name.
using Words = std::istringstream;

// A row's arguments, as `help <command>` shows them, are also what the
// dispatcher checks before the handler runs, so the two never part:
// - "" takes nothing;
// - "[row|agent]" a row's agent named by the rest of the line, the
//   selected row's when none is named; "<agent>" one that must be named,
//   "[<agent>]" one that may be left out;
// - "<row|agent> …" or "<agent> …" an agent named by the first word, then
//   what follows for the handler;
// - "<task>" a task named by the one word after the name, "<task> …" by
//   the first word: its number in `tasks` or its id;
// - "<folder>" a folder that exists, named by the rest of the line,
//   "<folder> …" by the first word: "~" is the home folder, a relative one
//   lies in the current folder;
// - "[a|b]" or "<a|b>" one of those words, typed in any case;
// - anything else the handler reads itself.
struct Command {
  std::string_view name;
  std::string_view arguments;  // as `help <command>` shows them: "<folder> <words>"
  std::string_view help;       // one line
  // Given the words after what the arguments' check took: the agent it
  // resolved is `Commands::agent` (a task `Commands::task`, a folder
  // `Commands::folder`), a word from a list comes as listed.
  void (*run)(Commands& commands, Words& words);
  // A command of several actions: their rows, listed under it by "?" and `help`.
  std::span<const struct Action> actions = {};
};

// An action of a command, "keep" of "cloud keep <agent>": a row of the
// command's own table, its arguments checked as a command's are. Its
// handler is false when the words left don't fit, and the one line that
// says what it takes is said for it. An action of something the command
// names first has that in its name: "<run> retry" of "run <run> retry
// <part>", its handler given the run's word before the words it takes.
struct Action {
  std::string_view name;
  std::string_view arguments;
  std::string_view help;
  bool (*run)(Commands& commands, Words& words);
};

// Runs the action the next word names, its arguments checked first; says
// when no action has that name.
void runAction(Commands& commands, std::string_view command, std::span<const Action> actions, Words& words);
const Action* findAction(std::span<const Action> actions, std::string_view name);
// Runs that action of the command on the words after its name, with the
// word naming what the command names first (the run, the part) before them.
void runAction(Commands& commands, std::string_view command, const Action& action, Words& words,
               std::string_view named = {});
// "cloud keep <agent>", padded to the help column, then its help: one line an action.
std::vector<std::string> actionLines(std::string_view command, std::span<const Action> actions);

// A feature's rows, listed by "?" under its name.
struct CommandGroup {
  std::string_view name;
  std::span<const Command> commands;
};

// The agent whose page a command asked for, and on which tab.
struct Paging {
  std::string target;
  bool terminal = false;
  std::string keys;  // the page's own key line, drawn where the inbox's keys are
};

struct Commands {
  Port& port;
  Window& window;
  Voice& voice;
  // The ids of the rows as the person last saw them numbered; empty where rows have no numbers.
  std::vector<std::string> numbered;
  // The iPhone link, when the app made one.
  VornKit::PhoneLink* phone = nullptr;
  // Absences and coming back, when the app watches them.
  Away* away = nullptr;
  // The pane-server release `panex install` puts in Vorn's folder.
  VornKit::PanexRelease panexRelease = VornKit::PanexRelease::pinned();

  // The dispatcher's, in commands.cpp above every feature: runs a typed
  // line, and what the last word of a half-typed line can become (a
  // command's name for the first word, a listed agent's name after it).
  enum class Next { stay, quit };
  Next run(const std::string& line);
  std::vector<std::string> completions(std::string_view typed) const;

  // "Pair <name>? Code <six digits> (y/n)" while an iPhone asks to pair.
  std::optional<std::string> pairingAsk() const;

  // Moving between tabs and kinds, also bound to keys.
  void tab(std::size_t number);
  void nextTab(int step);
  void kind(const std::optional<std::string>& kind);
  void nextKind();
  // Set by the handler of "q", with the person's answer to the quit question when one was put.
  bool quitting = false;
  std::optional<VornShared::OnQuit> quitChoice;
  // Quits once the quit question's answer is in; set by the app.
  std::function<void()> quitNow = [] {};
  // Set by the agent page's commands as they ask for it; the screen takes it with the page.
  std::optional<Paging> paging;

  void answerRow(std::size_t row, const std::string& rest);
  // Answers the entry with the key and words of `rest`; `named` is how the line named it.
  void answerEntry(const Entry& entry, const std::string& named, const std::string& rest);

  // The agent, task and folder the line named, as the check of the row's
  // arguments resolved them.
  std::optional<Entry> agent;
  std::optional<VornShared::TaskRecap> task;
  std::optional<std::string> folder;
  // Checks the words after `name` against its `arguments` (as a row's are
  // read) and resolves the agent, task or folder they name; the words left
  // for the handler, or nothing after saying what is wrong: "“name” takes
  // …", an agent or task not listed, a folder that isn't there, a word not
  // in the list.
  std::optional<std::string> take(std::string_view name, std::string_view arguments, Words& words);
  // The listed agent a word names, however a person names one: its row's
  // number as the rows were last numbered, its shown name, target or title.
  // Says why when none fits.
  std::optional<Entry> namedAgent(std::string_view word) const;
  // The same, saying nothing when none fits.
  std::optional<Entry> listedAgent(std::string_view word) const;
  // The selected row's agent; says so when no row is selected.
  std::optional<Entry> selectedAgent() const;
  // The listed task a word names: its number in `tasks` or its id. Says why when none fits.
  std::optional<VornShared::TaskRecap> namedTask(std::string_view word) const;
  // The folder a word names, as `typedPath` writes it out. Says so when it isn't one.
  std::optional<std::string> namedFolder(std::string_view word) const;
};

// "tabs are 1 to 3, or by name: …", told beside a mistaken tab.
std::string tabsWords();
// The rest of the line after the words read so far, without the space before it.
std::string rest(Words& words);
// True when nothing but spaces is left; else says that `name` takes nothing more.
bool nothingMore(Words& words, std::string_view name);
// A name as it is typed after a command, in lower case with hyphens:
// "rightCommand" and "sign_in" as "right-command" and "sign-in".
std::string typedWord(std::string_view name);
// The same word, whatever its case.
bool sameWord(std::string_view a, std::string_view b);
// What the word at `at` (0: the first after the name) of a row's arguments
// may be, for Tab: a listed agent, one of a list's words, or anything.
struct Expected {
  bool agent = false;
  std::vector<std::string_view> words;
};
Expected expectedAt(std::string_view arguments, std::size_t at);
// "“name” takes <arguments>.", said when too few or too many words follow a name.
std::string takesWords(std::string_view name, std::string_view arguments);
// A typed word as a refusal quotes it: a long one cut, so its echo keeps to a line.
std::string echoed(std::string_view word);
// A whole word of decimal digits.
std::optional<std::size_t> number(std::string_view word);
// The person's home folder, as the service finds it.
std::string homeFolder();
// "~" and "~/…" with the home folder written out; any other word as it is.
std::string expandHome(const std::string& word);
// A typed folder as a shell takes it: "~" is the home folder, a relative one lies in the current folder.
std::string typedPath(const std::string& word);

}  // namespace VornApp

/*
 * Checks the words typed after a command or action against its row's argument text, and turns
 * names into agents, tasks, folders and listed words. `runAction` passes that text to
 * `Commands::take`, which has `grammar` read it, leaves what it resolved in the `agent`, `task` or
 * `folder` field and returns the words still to be handled. An empty optional from `take` means
 * the refusal has already been said, so the caller just stops. Row numbers go through the ids in
 * `numbered`, while names are looked up in the port's current rows. The tab and kind methods at
 * the end replace the window's scope.
 */
#include "command.h"

#include "vornkit/core_link/core_locator.h"
#include "vornshared/words/localized.h"

#include "base/utf8/utf8.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>

namespace VornApp {

using VornShared::L;

namespace {

// What a row's arguments make the check take (see Command): the whole line
// or its first word naming what `names` says.
struct Grammar {
  // `words` is the default, so argument text that `grammar` doesn't recognise reaches the handler
  // unchecked.
  enum class Kind { nothing, whole, first, choice, words } kind = Kind::words;
  // Read only for `whole` and `first`; the other kinds resolve nothing.
  enum class Names { agent, task, folder } names = Names::agent;
  bool needed = false;
  bool selectedWhenNone = false;
  std::vector<std::string_view> choices;
  bool alone = false;  // a first word with nothing after it
};

// The parameter is unsigned because `islower` is undefined for negative values, which a plain char
// can hold in UTF-8 text.
bool plainWord(std::string_view word) {
  return !word.empty() && std::ranges::all_of(word, [](unsigned char ch) { return std::islower(ch) || ch == '-'; });
}

// Keeps empty pieces: "a||b" gives "a", "" and "b", and an empty text gives one empty piece, so
// the result is never empty. The pieces are views into `text` and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char by) {
  std::vector<std::string_view> out;
  for (std::size_t at = 0;;) {
    auto end = text.find(by, at);
    out.push_back(text.substr(at, end - at));
    if (end == std::string_view::npos) return out;
    at = end + 1;
  }
}

// Turns a row's argument text into the check to make. The choices are views into `arguments`, so
// that text must outlive the result.
Grammar grammar(std::string_view arguments) {
  using Kind = Grammar::Kind;
  using Names = Grammar::Names;
  if (arguments.empty()) return {Kind::nothing};
  // The exact forms come before the list test below, which would otherwise read "[row|agent]" as a
  // choice between the words "row" and "agent".
  if (arguments == "[row|agent]") return {Kind::whole, Names::agent, false, true};
  if (arguments == "<agent>" || arguments == "<row|agent>") return {Kind::whole, Names::agent, true};
  if (arguments == "[<agent>]") return {Kind::whole, Names::agent};
  if (arguments == "<task>") return {Kind::first, Names::task, true, false, {}, true};
  if (arguments == "<folder>") return {Kind::whole, Names::folder, true};
  for (auto [first, names] : {std::pair{"<agent> ", Names::agent}, std::pair{"<row|agent> ", Names::agent},
                              std::pair{"<task> ", Names::task}, std::pair{"<folder> ", Names::folder}})
    if (arguments.starts_with(first)) return {Kind::first, names, true};
  const bool optional = arguments.front() == '[' && arguments.back() == ']';
  // Takes off the outer brackets and splits on the bar: "<on|off>" gives "on" and "off", and one
  // of them is needed. Two arguments in a row can also start and end with brackets, but "<a>
  // <b|c>" splits into "a> <b" and "c", the first isn't a plain word, and the text falls through
  // to the unchecked kind.
  if (optional || (arguments.front() == '<' && arguments.back() == '>')) {
    auto choices = split(arguments.substr(1, arguments.size() - 2), '|');
    if (choices.size() > 1 && std::ranges::all_of(choices, plainWord))
      return {Kind::choice, Names::agent, !optional, false, choices};
  }
  return {};
}

// Resolves what the word names into the one of `commands`' fields it names; false after saying why not.
bool resolve(Commands& commands, Grammar::Names names, std::string_view word) {
  switch (names) {
    case Grammar::Names::agent:
      return (commands.agent = commands.namedAgent(word)).has_value();
    case Grammar::Names::task:
      return (commands.task = commands.namedTask(word)).has_value();
    case Grammar::Names::folder:
      return (commands.folder = commands.namedFolder(word)).has_value();
  }
  return false;
}

}  // namespace

// Looks at each space-separated token by itself, so in "<agent> <on|off>" position 1 offers "on"
// and "off", although `take` checks only the agent there and leaves the second word to the
// handler.
Expected expectedAt(std::string_view arguments, std::size_t at) {
  auto tokens = split(arguments, ' ');
  if (arguments.empty() || at >= tokens.size()) return {};
  const auto token = tokens[at];
  // Tested before `grammar`, since an agent here is a matter of the token and not of its kind.
  if (token == "[row|agent]" || token == "<agent>" || token == "<row|agent>" || token == "[<agent>]") return {true, {}};
  if (auto wanted = grammar(token); wanted.kind == Grammar::Kind::choice) return {false, wanted.choices};
  return {};
}

bool sameWord(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// An empty string is success with nothing left over; only an empty optional is a refusal.
std::optional<std::string> Commands::take(std::string_view name, std::string_view arguments, Words& words) {
  using Kind = Grammar::Kind;
  // Cleared first so that a handler can't see what an earlier command named.
  agent.reset();
  task.reset();
  folder.reset();
  const auto wanted = grammar(arguments);
  auto line = rest(words);
  // With no character but spaces, the search gives npos, and npos + 1 wraps to 0, so the whole
  // line is erased.
  line.erase(line.find_last_not_of(' ') + 1);
  auto wrongCount = [&]() -> std::optional<std::string> {
    say(takesWords(name, arguments));
    return std::nullopt;
  };
  switch (wanted.kind) {
    case Kind::words:
      return line;
    case Kind::nothing:
      if (!line.empty()) return wrongCount();
      return "";
    case Kind::whole:
      if (line.empty() && wanted.needed) return wrongCount();
      // `selectedAgent` says why when there is no selected row, so nothing more is said here. For
      // "[<agent>]" neither flag is set, and an empty line goes through with `agent` empty.
      if (line.empty() && wanted.selectedWhenNone && !(agent = selectedAgent())) return std::nullopt;
      // The whole line is the name, so an agent's title or a folder with spaces in it can be typed
      // as it is.
      if (!line.empty() && !resolve(*this, wanted.names, line)) return std::nullopt;
      return "";
    case Kind::first: {
      Words first(line);
      std::string word;
      // Only one word names the thing here; an agent whose name has spaces can still be given by
      // its row number.
      auto left = (first >> word) ? rest(first) : "";
      if (word.empty() || (wanted.alone && !left.empty())) return wrongCount();
      if (!resolve(*this, wanted.names, word)) return std::nullopt;
      return left;
    }
    case Kind::choice: {
      Words one(line);
      std::string word;
      one >> word;
      if (!rest(one).empty() || (word.empty() && wanted.needed)) return wrongCount();
      if (word.empty()) return "";
      auto listed = std::ranges::find_if(wanted.choices, [&](auto choice) { return sameWord(choice, word); });
      // Returns the list's own spelling, so "ON" typed for "<on|off>" reaches the handler as "on"
      // and it can compare exactly.
      if (listed != wanted.choices.end()) return std::string(*listed);
      std::string all;
      for (auto choice : wanted.choices) all += fmt::format("{}{}", all.empty() ? "" : ", ", choice);
      say(L("“%@” takes one of %@, not “%@”.", {name, all, echoed(word)}));
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<Entry> Commands::listedAgent(std::string_view word) const {
  auto rows = port.rows();
  // The lower bound matters because row 0 would wrap when 1 is subtracted. The number leads to an
  // id and then to the current rows, so it still means the row the person saw after the list has
  // moved. If that agent is gone, or the number is out of range, the word is tried as a name.
  if (auto row = number(word); row && *row >= 1 && *row <= numbered.size()) {
    auto found = std::ranges::find(rows, numbered[*row - 1], &Entry::id);
    if (found != rows.end()) return *found;
  }
  auto found = std::ranges::find_if(rows, [&](const Entry& e) {
    return sameWord(shownName(e), word) || sameWord(e.target, word) || (e.title && sameWord(*e.title, word));
  });
  if (found != rows.end()) return *found;
  return std::nullopt;
}

std::optional<Entry> Commands::namedAgent(std::string_view word) const {
  if (auto found = listedAgent(word)) return found;
  // Only a number outside the numbered rows gets the range message. With five rows, "9" is told 1
  // to 5, while "3" whose agent has since left is told that no such agent is listed.
  if (auto row = number(word); row && !numbered.empty() && (*row < 1 || *row > numbered.size()))
    say(L("No row %lld: the rows are 1 to %lld.", {*row, numbered.size()}));
  else
    say(L("No agent “%@” is listed.", {echoed(word)}));
  return std::nullopt;
}

std::optional<Entry> Commands::selectedAgent() const {
  auto rows = port.rows();
  auto selected = port.selection();
  // The id is wrapped in an optional so that an empty selection equals no row.
  auto found = std::ranges::find(rows, selected, [](const Entry& e) { return std::optional(e.id()); });
  if (found != rows.end()) return *found;
  say(L("No row is selected: name the agent."));
  return std::nullopt;
}

std::optional<VornShared::TaskRecap> Commands::namedTask(std::string_view word) const {
  const auto tasks = port.tasks();
  // Numbers are compared as text, so "2" names the second task but "02" doesn't. Ids must match in
  // case, unlike agents' names.
  for (std::size_t i = 0; i < tasks.size(); ++i)
    if (word == tasks[i].taskId || word == std::to_string(i + 1)) return tasks[i];
  say(L("No task “%@”: `tasks` lists them by number and id.", {echoed(word)}));
  return std::nullopt;
}

std::optional<std::string> Commands::namedFolder(std::string_view word) const {
  auto path = typedPath(std::string(word));
  // With an error code, a path that can't be examined counts as no folder instead of throwing.
  std::error_code failed;
  if (std::filesystem::is_directory(path, failed)) return path;
  say(L("There's no folder %@.", {echoed(path)}));
  return std::nullopt;
}

std::string rest(Words& words) {
  std::string out;
  std::getline(words >> std::ws, out);
  return out;
}

// Each capital after the start gets its own hyphen, so "openURL" becomes "open-u-r-l".
std::string typedWord(std::string_view name) {
  std::string out;
  for (char ch : name) {
    if (ch == '_' || (std::isupper(static_cast<unsigned char>(ch)) && !out.empty())) out += '-';
    if (ch != '_') out += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  }
  return out;
}

// The pointer leads into the caller's table, and the name must match exactly, case included.
const Action* findAction(std::span<const Action> actions, std::string_view name) {
  auto found = std::ranges::find(actions, name, &Action::name);
  return found == actions.end() ? nullptr : &*found;
}

void runAction(Commands& c, std::string_view command, const Action& action, Words& words, std::string_view named) {
  const auto name = fmt::format("{} {}", command, action.name);
  auto taken = c.take(name, action.arguments, words);
  if (!taken) return;
  // The handler reads a fresh stream holding only what `take` left. With `named` "4" and "build"
  // left over, it reads "4 build".
  Words left(named.empty() ? *taken : fmt::format("{} {}", named, *taken));
  if (!action.run(c, left)) say(takesWords(name, action.arguments));
}

void runAction(Commands& c, std::string_view command, std::span<const Action> actions, Words& words) {
  std::string which;
  words >> which;
  const Action* action = findAction(actions, which);
  if (!action) return say(L("No %@ action “%@”: help %@ lists them.", {command, echoed(which), command}));
  runAction(c, command, *action, words);
}

std::vector<std::string> actionLines(std::string_view command, std::span<const Action> actions) {
  std::vector<std::string> out;
  // The width pads but never cuts: "cloud keep <agent>" has 18 characters and gets 10 spaces,
  // while a text over 28 pushes its help to the right.
  for (const auto& action : actions)
    out.push_back(
        fmt::format("{:<28}  {}", fmt::format("{} {} {}", command, action.name, action.arguments), L(action.help)));
  return out;
}

std::string takesWords(std::string_view name, std::string_view arguments) {
  if (arguments.empty()) return L("“%@” takes nothing after it.", {name});
  return L("“%@” takes %@.", {name, arguments});
}

bool nothingMore(Words& words, std::string_view name) {
  std::string extra;
  if (!(words >> extra)) return true;
  say(takesWords(name, ""));
  return false;
}

std::string echoed(std::string_view word) {
  constexpr std::size_t kMostBytes = 60;
  return utf8::cut(word, kMostBytes);
}

// The whole word must be used up, so "3x", "+3", "-1" and an empty word give nothing, as does a
// number too large for the type. Leading zeros pass: "03" is 3.
std::optional<std::size_t> number(std::string_view word) {
  std::size_t value = 0;
  auto [end, failed] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (failed != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

std::string homeFolder() { return VornKit::CoreLocator::homeFolder(VornShared::processEnvironment()); }

std::string expandHome(const std::string& word) {
  const std::string home = homeFolder();
  // "~name" is left alone, as is everything when no home folder is known.
  if (home.empty() || (word != "~" && !word.starts_with("~/"))) return word;
  return home + word.substr(1);
}

// Normalising works on the text only: "a/../b" loses its "a/.." without following links. If no
// absolute path can be made, the word comes back as typed, "~" included.
std::string typedPath(const std::string& word) {
  std::error_code failed;
  auto absolute = std::filesystem::absolute(expandHome(word), failed);
  return failed ? word : absolute.lexically_normal().string();
}

std::string tabsWords() {
  std::string names;
  for (auto tab : VornKit::inboxTabs) names += (names.empty() ? "" : ", ") + typedWord(VornKit::id(tab));
  return L("tabs are 1 to %lld, or by name: %@", {VornKit::inboxTabs.size(), names});
}

void Commands::tab(std::size_t number) {
  // Must precede the lookup below, where 0 would wrap to a huge index.
  if (number < 1 || number > VornKit::inboxTabs.size()) return say(L("No tab %lld: %@.", {number, tabsWords()}));
  if (window.panel) port.opened(window);
  window.scope = window.scope.picking(VornKit::inboxTabs[number - 1], port.rows());
}

void Commands::nextTab(int step) {
  const auto count = static_cast<int>(VornKit::inboxTabs.size());
  const int at = VornKit::number(window.scope.tab) - 1;
  // The remainder of a negative step is negative or zero, so `count` is added before the second
  // remainder. With three tabs, a step of -1 from the first gives (0 - 1 + 3) % 3 + 1, the third.
  tab(static_cast<std::size_t>((at + step % count + count) % count + 1));
}

void Commands::kind(const std::optional<std::string>& kind) {
  auto kinds = VornKit::InboxLayout::kinds(port.rows(), window.scope.tab);
  if (kind && std::ranges::none_of(kinds, [&](const auto& k) { return k.name == *kind || k.kind == *kind; })) {
    std::string listed;
    for (const auto& k : kinds) listed += (listed.empty() ? "" : ", ") + k.name;
    return say(listed.empty() ? L("No agent of the kind “%@” under this tab.", {*kind})
                              : L("No agent of the kind “%@” under this tab; its kinds: %@.", {*kind, listed}));
  }
  std::optional<std::string> name;
  // The person may type either the name or the kind, but the scope is given the name, which is
  // what `nextKind` compares with. The search finds something, since the check above has returned
  // otherwise.
  if (kind) name = std::ranges::find_if(kinds, [&](const auto& k) { return k.name == *kind || k.kind == *kind; })->name;
  window.scope = window.scope.filtering(name);
}

// Steps through the kinds in their listed order and then back to no filter: with two kinds,
// repeated calls show the first, the second, every kind, then the first again.
void Commands::nextKind() {
  auto kinds = VornKit::InboxLayout::kinds(port.rows(), window.scope.tab);
  // A single kind is refused only while no filter is on, so a filter on that one kind can still be
  // taken off.
  if (kinds.size() < 2 && !window.scope.kind) return say(L("Only one kind of agent is listed here."));
  auto at = std::ranges::find(kinds, window.scope.kind, [](const auto& k) { return std::optional(k.name); });
  if (at == kinds.end())
    window.scope = window.scope.filtering(kinds.front().name);
  else if (++at == kinds.end())
    window.scope = window.scope.filtering(window.scope.kind);  // the same kind again: every kind
  else
    window.scope = window.scope.filtering(at->name);
}

}  // namespace VornApp

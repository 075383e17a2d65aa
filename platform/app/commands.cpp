#include "commands.h"

#include "cloud.h"
#include "tasks.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <sstream>

namespace VornApp {

namespace {

std::string rest(std::istringstream& words) {
  std::string out;
  std::getline(words >> std::ws, out);
  return out;
}

// A whole word of decimal digits.
std::optional<std::size_t> number(std::string_view word) {
  std::size_t value = 0;
  auto [end, failed] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (failed != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

std::string tabsWords() { return fmt::format("tabs are 1 to {}", VornKit::inboxTabs.size()); }

}  // namespace

std::vector<std::string> commandHelp() {
  std::vector<std::string> out = {
      "<row> <key> [words]   answer a row by its number (line mode)",
      "say <words>           as if said while holding the voice key; “say go” confirms",
      "p                     practise on a made-up question",
      "t <1-3>               show the tab with that number",
      "k [kind]              show only that kind of agent (again, or none: every kind)",
      "i                     show or fold the agents idle for over an hour",
      "u                     undo the newest held answer",
      "n                     send the held answers now",
      "b                     the banner's action",
      "q                     send what is held and quit",
  };
  auto add = [&out](const char* more) {
    std::istringstream lines(more);
    for (std::string line; std::getline(lines, line);) out.push_back(line.substr(line.find_first_not_of(' ')));
  };
  add(kTaskHelp);
  add(kCloudHelp);
  std::ranges::copy(cloudActionsHelp(), std::back_inserter(out));
  add(kPhoneHelp);
  return out;
}

std::optional<std::string> Commands::pairingAsk() const {
  if (!phone || !phone->asking().get()) return std::nullopt;
  return VornApp::pairingAsk(*phone->asking().get());
}

void Commands::tab(std::size_t number) {
  if (number < 1 || number > VornKit::inboxTabs.size()) return say(fmt::format("No tab {}: {}.", number, tabsWords()));
  window.scope = window.scope.picking(VornKit::inboxTabs[number - 1], port.rows());
}

void Commands::nextTab(int step) {
  const auto count = static_cast<int>(VornKit::inboxTabs.size());
  const int at = VornKit::number(window.scope.tab) - 1;
  tab(static_cast<std::size_t>((at + step % count + count) % count + 1));
}

void Commands::kind(const std::optional<std::string>& kind) {
  auto kinds = VornKit::InboxLayout::kinds(port.rows(), window.scope.tab);
  if (kind && std::ranges::none_of(kinds, [&](const auto& k) { return k.name == *kind || k.kind == *kind; })) {
    std::string listed;
    for (const auto& k : kinds) listed += (listed.empty() ? "" : ", ") + k.name;
    return say(fmt::format("No agent of the kind “{}” under this tab{}.", *kind,
                           listed.empty() ? "" : "; its kinds: " + listed));
  }
  std::optional<std::string> name;
  if (kind) name = std::ranges::find_if(kinds, [&](const auto& k) { return k.name == *kind || k.kind == *kind; })->name;
  window.scope = window.scope.filtering(name);
}

void Commands::nextKind() {
  auto kinds = VornKit::InboxLayout::kinds(port.rows(), window.scope.tab);
  if (kinds.size() < 2 && !window.scope.kind) return say("Only one kind of agent is listed here.");
  auto at = std::ranges::find(kinds, window.scope.kind, [](const auto& k) { return std::optional(k.name); });
  if (at == kinds.end())
    window.scope = window.scope.filtering(kinds.front().name);
  else if (++at == kinds.end())
    window.scope = window.scope.filtering(window.scope.kind);  // the same kind again: every kind
  else
    window.scope = window.scope.filtering(at->name);
}

void Commands::answerRow(std::size_t row, const std::string& line) {
  std::istringstream words(line);
  std::string keyWord;
  words >> keyWord;
  if (numbered.empty()) return say("Rows have no numbers here: select one with ↑/↓ and press a choice's key.");
  if (row < 1 || row > numbered.size())
    return say(fmt::format("No row {}: the rows are 1 to {}.", row, numbered.size()));
  auto key = number(keyWord);
  if (!key) return say(fmt::format("Give the key of a choice after the row: {} <key>.", row));
  // The row as the person saw it numbered, even when rows moved since.
  auto rows = port.rows();
  auto entry = std::ranges::find(rows, numbered[row - 1], &Entry::id);
  if (entry == rows.end()) return say(fmt::format("Row {} is gone: that agent isn't listed any more.", row));
  auto text = rest(words);
  if (auto why =
          port.answer(*entry, static_cast<std::int64_t>(*key), text.empty() ? std::nullopt : std::optional(text)))
    say(*why);
}

Commands::Next Commands::run(const std::string& line) {
  std::istringstream words(line);
  std::string first;
  if (!(words >> first)) return Next::stay;
  // First: "n" answers a pairing ask while one is put.
  if (phone && phoneCommand(*phone, first, words)) return Next::stay;
  auto nothingMore = [&]() {
    std::string extra;
    if (!(words >> extra)) return true;
    say(fmt::format("“{}” takes nothing after it.", first));
    return false;
  };
  if (first == "q") {
    if (nothingMore()) return Next::quit;
  } else if (first == "u" || first == "\x1b") {
    if (nothingMore() && !port.undo()) say("Nothing to undo.");
  } else if (first == "say") {
    auto said = rest(words);
    if (said.empty()) return say("Say what? Give the words after “say”."), Next::stay;
    voice.say(port.model(), said);
  } else if (first == "p") {
    if (nothingMore()) port.practise();
  } else if (first == "n") {
    if (!nothingMore()) return Next::stay;
    if (!port.anyHeld()) return say("No answer is held."), Next::stay;
    port.sendNow();
  } else if (first == "t") {
    std::string which;
    auto tabNumber = (words >> which) ? number(which) : std::nullopt;
    if (!tabNumber) return say(fmt::format("Which tab? t <number>: {}.", tabsWords())), Next::stay;
    tab(*tabNumber);
  } else if (first == "k") {
    auto named = rest(words);
    kind(named.empty() ? std::nullopt : std::optional(named));
  } else if (first == "i") {
    if (nothingMore()) window.showingQuiet = !window.showingQuiet;
  } else if (first == "b") {
    if (nothingMore() && !port.performBanner()) say("There's no banner with an action now.");
  } else if (auto row = number(first)) {
    answerRow(*row, rest(words));
  } else if (!VornApp::taskCommand(port.model(), first, words) && !VornApp::cloudCommand(port.model(), first, words)) {
    say(fmt::format("No command “{}”: ? lists them.", first));
  }
  return Next::stay;
}

}  // namespace VornApp

#include "command.h"

#include "vornkit/core_link/core_locator.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <filesystem>

namespace VornApp {

std::string rest(Words& words) {
  std::string out;
  std::getline(words >> std::ws, out);
  return out;
}

bool nothingMore(Words& words, std::string_view name) {
  std::string extra;
  if (!(words >> extra)) return true;
  say(fmt::format("“{}” takes nothing after it.", name));
  return false;
}

std::optional<std::size_t> number(std::string_view word) {
  std::size_t value = 0;
  auto [end, failed] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (failed != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

std::string homeFolder() { return VornKit::CoreLocator::homeFolder(VornShared::processEnvironment()); }

std::string expandHome(const std::string& word) {
  const std::string home = homeFolder();
  if (home.empty() || (word != "~" && !word.starts_with("~/"))) return word;
  return home + word.substr(1);
}

std::string typedPath(const std::string& word) {
  std::error_code failed;
  auto absolute = std::filesystem::absolute(expandHome(word), failed);
  return failed ? word : absolute.lexically_normal().string();
}

std::string tabsWords() {
  std::string names;
  for (auto tab : VornKit::inboxTabs) names += (names.empty() ? "" : ", ") + std::string(VornKit::id(tab));
  return fmt::format("tabs are 1 to {}, or by name: {}", VornKit::inboxTabs.size(), names);
}

void Commands::tab(std::size_t number) {
  if (number < 1 || number > VornKit::inboxTabs.size()) return say(fmt::format("No tab {}: {}.", number, tabsWords()));
  if (window.panel) port.opened(window);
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

}  // namespace VornApp

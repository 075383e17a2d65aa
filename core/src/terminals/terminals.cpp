/*
 * Prints the agents of the person's own pane server with the screens of the blocked ones, and
 * stops the service's own instance. One list call feeds both the table and the screen reads that
 * follow it, one per blocked agent. A panex failure goes through `fail`, which writes its text to
 * stderr and gives exit status 1, so a failed screen read ends the run with the remaining agents
 * unread.
 */
#include "terminals/terminals.h"

#include <fmt/format.h>

#include <algorithm>

#include "panex/server.h"
#include "panex/verbs.h"
#include "settings/settings.h"

namespace wendle {
namespace {

std::string target_of(const panex::Agent& a) { return a.name.value_or(a.pane_id); }

// Pads by bytes and never cuts; the comparison keeps the unsigned subtraction from wrapping when
// the text is wider than the column.
std::string padded(const std::string& text, size_t width) {
  return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

int fail(const panex::Error& e) {
  fmt::print(stderr, "{}\n", e.text());
  return 1;
}

// Target, kind and state word per agent, the targets padded to the longest.
std::string agents_table(const std::vector<panex::Agent>& agents) {
  size_t width = 0;
  for (const auto& a : agents) width = std::max(width, target_of(a).size());
  std::string out;
  for (const auto& a : agents)
    out += fmt::format("{}  {}  {}\n", padded(target_of(a), width), padded(a.agent, 8), panex::label(a.agent_status));
  return out;
}

// A screen line by line, trailing white space dropped, two spaces in front.
std::string indented_screen(const std::string& text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    auto line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // On a blank line find_last_not_of gives npos, and npos + 1 is 0, so the whole line is erased:
    // "ab  \n\nc" becomes "  ab\n  \n  c\n".
    line.erase(line.find_last_not_of(" \t\r\f\v") + 1);
    out += "  " + line + "\n";
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace

int agents() {
  panex::Flocket yours;
  auto list = panex::list_agents(yours);
  if (!list) return fail(list.error());
  if (list->empty()) {
    fmt::print("No agents running.\n");
    return 0;
  }
  fmt::print("{}", agents_table(*list));
  for (const auto& a : *list) {
    if (a.agent_status != panex::AgentState::Blocked) continue;
    // Flushed so that what was printed so far comes out before the next read, and before its
    // message on stderr if it fails.
    std::fflush(stdout);
    auto screen = panex::read(yours, target_of(a), panex::Source::Visible, 40, false);
    if (!screen) return fail(screen.error());
    fmt::print("\n{} needs you:\n\n{}", target_of(a), indented_screen(*screen));
  }
  return 0;
}

int stop_terminals() {
  auto own = panex::Owned::vorn(settings::panex_config_path());
  if (auto stopped = panex::server::stop(own); !stopped) return fail(stopped.error());
  fmt::print("Vorn's terminals are stopped.\n");
  return 0;
}

}  // namespace wendle

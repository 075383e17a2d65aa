// The process table and where each process runs.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <set>

#include "elsewhere/scan.h"
#include "text/text.h"

namespace elsewhere {
namespace {

// The next word of `rest` (white space before it skipped), taken off it.
std::string_view next_word(std::string_view& rest) {
  rest = text::trim_start(rest);
  std::size_t end = 0;
  while (end < rest.size()) {
    // Steps by whole characters, so a word is never cut inside one. An empty word means nothing is
    // left, and the loops over words end on it.
    auto c = text::first(rest.substr(end));
    if (text::is_space(c->value)) break;
    end += c->size;
  }
  std::string_view word = rest.substr(0, end);
  rest.remove_prefix(end);
  return word;
}

std::string after_last_slash(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == path.npos ? path : path.substr(slash + 1));
}

std::string app_place(std::string_view bundle) {
  static const std::map<std::string_view, std::string_view> kApps = {{"Code", "VS Code"},
                                                                     {"Visual Studio Code", "VS Code"},
                                                                     {"Visual Studio Code - Insiders", "VS Code"},
                                                                     {"iTerm", "iTerm"},
                                                                     {"iTerm2", "iTerm"},
                                                                     {"kitty", "kitty"},
                                                                     {"Ghostty", "Ghostty"},
                                                                     {"ghostty", "Ghostty"},
                                                                     {"WezTerm", "WezTerm"},
                                                                     {"wezterm", "WezTerm"}};
  // Case counts, hence the two spellings of some names above; a bundle not in the map keeps its
  // own name.
  auto known = kApps.find(bundle);
  return std::string(known == kApps.end() ? bundle : known->second);
}

// The word after a "--session" word of a pane server's command line.
std::optional<std::string> session_word(std::string_view command) {
  // Only the bare word matches: "x --session work" gives "work", while "--session=work" is passed
  // over.
  for (std::string_view word = next_word(command); !word.empty(); word = next_word(command))
    if (word == "--session") {
      std::string_view name = next_word(command);
      if (name.empty()) return std::nullopt;
      return std::string(name);
    }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint32_t> read_pid(std::string_view word) {
  if (word.starts_with("+")) word.remove_prefix(1);
  if (word.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked at each digit, so the 64-bit value can't overflow however long the word is:
    // 4294967295 passes, 4294967296 is refused.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<Process> parse_ps_line(std::string_view line) {
  auto pid = read_pid(next_word(line));
  if (!pid) return std::nullopt;
  auto ppid = read_pid(next_word(line));
  if (!ppid) return std::nullopt;
  std::vector<std::string> started;
  // The start is five words: weekday, month, day, time and year. Joined by single blanks they come
  // out the same however the day was padded.
  for (int i = 0; i < 5; ++i) {
    std::string_view word = next_word(line);
    if (word.empty()) return std::nullopt;
    started.emplace_back(word);
  }
  std::string_view command = text::trim(line);
  if (command.empty()) return std::nullopt;
  return Process{.started = text::join(started, " "), .command = std::string(command), .pid = *pid, .ppid = *ppid};
}

std::vector<Process> parse_ps(std::string_view output) {
  std::vector<Process> processes;
  // The part after the last newline is tried too, so output without a final newline loses nothing.
  // A line that doesn't parse, an empty one included, is skipped.
  for (std::size_t start = 0; start <= output.size();) {
    std::size_t end = output.find('\n', start);
    if (end == output.npos) end = output.size();
    if (auto process = parse_ps_line(output.substr(start, end - start))) processes.push_back(std::move(*process));
    start = end + 1;
  }
  return processes;
}

std::string Process::program(std::string_view command) {
  std::string_view path;
  if (auto app = command.find(".app/Contents/"); app != command.npos) {
    // A bundle's path may hold blanks before ".app", so its end is looked for only from there:
    // "/Applications/Visual Studio Code.app/Contents/MacOS/Electron --x" gives "Electron", where
    // the first word would give "Visual".
    auto blank = command.find(' ', app);
    path = command.substr(0, blank);
  } else {
    std::string_view rest = command;
    path = next_word(rest);
  }
  return after_last_slash(path);
}

// Climbs from the parent upwards, and the nearest ancestor it knows wins: a tmux above the process
// hides an app above that tmux.
Place place_of(const ByPid& processes, std::uint32_t pid) {
  auto first = processes.find(pid);
  if (first == processes.end()) return {};
  std::set<std::uint32_t> met;
  for (std::uint32_t at = first->second.ppid;;) {
    // Pids 0 and 1 end the climb, and so does a pid met before, as a ring of parents would
    // otherwise never end.
    if (at < 2 || !met.insert(at).second) return {};
    auto found = processes.find(at);
    if (found == processes.end()) return {};
    const Process& p = found->second;
    const std::string program = Process::program(p.command);
    if (program == "panex") return InPanex{session_word(p.command)};
    if (p.command.starts_with("/")) {
      if (auto app = p.command.find(".app/"); app != std::string::npos) {
        // The first ".app/" counts, so a bundle nested inside another gives the outer one. In
        // "/Applications/iTerm.app/Contents/MacOS/iTerm2" app is 19 and slash is 13, so five
        // characters are taken: "iTerm".
        const auto slash = p.command.rfind('/', app);
        return InApp{app_place(std::string_view(p.command).substr(slash + 1, app - slash - 1))};
      }
    }
    if (program == "screen" || program == "tmux") return InApp{program};
    if (program == "sshd" || program == "sshd-session") return InApp{"ssh"};
    at = p.ppid;
  }
}

bool watched(const std::optional<std::string>& session, const std::vector<std::optional<std::string>>& sessions) {
  // None is a value like the others: a pane server without a session word matches only a none in
  // the list.
  return std::ranges::find(sessions, session) != sessions.end();
}

bool shown_place(const Place& place, const std::vector<std::optional<std::string>>& sessions,
                 std::optional<std::string>& shown) {
  // Cleared first, so a refused or unknown place leaves no old word behind. An unknown place still
  // returns true, just without a word.
  shown.reset();
  if (auto* panex = std::get_if<InPanex>(&place)) {
    if (watched(panex->session, sessions)) return false;
    shown = "panex";
  } else if (auto* app = std::get_if<InApp>(&place)) {
    shown = app->name;
  }
  return true;
}

std::string Found::pane_id() const {
  std::uint32_t h = 2166136261u;
  std::string_view rest = started;
  // Hashed word by word, so the blanks between words don't change the id. The start is mixed in
  // because a pid can be used again; the low 24 bits become six hex digits.
  for (std::string_view word = next_word(rest); !word.empty(); word = next_word(rest))
    for (unsigned char c : word) {
      h ^= c;
      h *= 16777619u;
    }
  return fmt::format("elsewhere-{}-{:06x}", pid, h & 0xFFFFFFu);
}

}  // namespace elsewhere

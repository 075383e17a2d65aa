/*
 * Turns the text files under /proc into process records. A bounded reader feeds two parsers, one
 * for the boot time and one for a process's stat line, and a start time joins the two: boot
 * seconds plus start ticks divided by the tick rate. Failures travel upward as empty optionals.
 * The table skips a single process it can't read, but a missing boot time or tick rate fails the
 * whole table.
 */
#include "proc/proc.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <string>

namespace proc {
namespace {

constexpr std::size_t kMostRead = 1 << 16;

// The file's first `kMostRead` bytes; none when it can't be opened. Read
// through a small buffer: most of these files hold a few hundred bytes.
std::optional<std::string> read_bounded(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buffer[4096];
  while (out.size() < kMostRead) {
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, kMostRead - out.size()));
    // A read error ends the loop just as the end of the file does, so the caller gets what came
    // before it, possibly an empty string.
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

template <class T>
std::optional<T> number(std::string_view word) {
  T value{};
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // The whole word must be the number: "12a", an empty word and a value too large for `T` give
  // none. The table relies on this to tell process folders from names such as "self".
  if (word.empty() || error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

// The system's boot, seconds since the epoch, from /proc/stat's "btime".
std::optional<std::uint64_t> boot_time() {
  auto stat = read_bounded("/proc/stat");
  if (!stat) return std::nullopt;
  // The leading line break ties the match to the start of a line and counts among the seven
  // characters skipped below.
  const auto at = stat->find("\nbtime ");
  if (at == std::string::npos) return std::nullopt;
  const auto start = at + 7;
  return number<std::uint64_t>(std::string_view(*stat).substr(start, stat->find('\n', start) - start));
}

// Each argument ends in a zero byte: `ls`, zero, `-l`, zero becomes "ls -l". The trailing zeros go
// first, or they would turn into blanks.
std::string command_of(std::string cmdline, const std::string& name) {
  while (!cmdline.empty() && cmdline.back() == '\0') cmdline.pop_back();
  if (cmdline.empty()) return "[" + name + "]";
  std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
  // As ps shows them: a line break would end the table's line.
  std::replace(cmdline.begin(), cmdline.end(), '\n', '?');
  std::replace(cmdline.begin(), cmdline.end(), '\r', '?');
  return cmdline;
}

}  // namespace

std::optional<Stat> parse_stat(std::string_view text) {
  const auto open = text.find('(');
  // The last parenthesis closes the name, since a name may itself hold blanks and parentheses: in
  // "7 (a) b) S 1" the name is "a) b" and the fields go on at "S".
  const auto close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open || close + 2 > text.size())
    return std::nullopt;
  Stat stat{.name = std::string(text.substr(open + 1, close - open - 1))};
  std::string_view rest = text.substr(close + 2);
  // Fields from the 3rd (state): the 4th is the parent, the 5th the
  // group, the 8th the terminal's foreground group, the 22nd the start.
  for (int field = 3; field <= 22; ++field) {
    const auto space = rest.find_first_of(" \n");
    const std::string_view word = rest.substr(0, space);
    if (field == 4) {
      auto ppid = number<std::uint32_t>(word);
      if (!ppid) return std::nullopt;
      stat.ppid = *ppid;
    }
    if (field == 5 || field == 8) {
      auto group = number<std::int64_t>(word);
      if (!group) return std::nullopt;
      (field == 5 ? stat.pgrp : stat.tpgid) = *group;
    }
    if (field == 22) {
      auto start = number<std::uint64_t>(word);
      if (!start) return std::nullopt;
      stat.start_ticks = *start;
      return stat;
    }
    // The text ended before field 22, so there is no start to give.
    if (space == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(space + 1);
  }
  return std::nullopt;
}

std::string lstart(std::uint64_t seconds) {
  const std::time_t at = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&at, &utc);
  char text[64];
  // `%e` pads a one-digit day with a blank, so the 8th leaves two blanks after the month.
  const std::size_t n = std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &utc);
  return std::string(text, n);
}

std::optional<Stat> stat(std::uint32_t pid) {
  auto text = read_bounded("/proc/" + std::to_string(pid) + "/stat");
  return text ? parse_stat(*text) : std::nullopt;
}

std::optional<std::uint64_t> started(std::uint32_t pid) {
  const auto boot = boot_time();
  const long ticks = sysconf(_SC_CLK_TCK);
  auto text = read_bounded("/proc/" + std::to_string(pid) + "/stat");
  auto stat = text ? parse_stat(*text) : std::nullopt;
  if (!boot || ticks <= 0 || !stat) return std::nullopt;
  // Whole division rounds down: boot 1000, start tick 250 and 100 ticks a second give 1002.
  return *boot + stat->start_ticks / static_cast<std::uint64_t>(ticks);
}

std::optional<std::vector<Entry>> table() {
#ifdef __linux__
  const auto boot = boot_time();
  const long ticks = sysconf(_SC_CLK_TCK);
  DIR* dir = ::opendir("/proc");
  if (!boot || ticks <= 0 || !dir) {
    if (dir) ::closedir(dir);
    return std::nullopt;
  }
  std::vector<Entry> out;
  while (const dirent* item = ::readdir(dir)) {
    auto pid = number<std::uint32_t>(item->d_name);
    if (!pid) continue;
    const std::string base = "/proc/" + std::string(item->d_name);
    auto text = read_bounded(base + "/stat");
    auto stat = text ? parse_stat(*text) : std::nullopt;
    auto cmdline = stat ? read_bounded(base + "/cmdline") : std::nullopt;
    if (!cmdline) continue;  // ended meanwhile
    out.push_back(Entry{.pid = *pid,
                        .ppid = stat->ppid,
                        .started = *boot + stat->start_ticks / static_cast<std::uint64_t>(ticks),
                        .command = command_of(std::move(*cmdline), stat->name)});
  }
  ::closedir(dir);
  // The order `readdir` gives isn't promised, so the increasing ids come from this sort.
  std::ranges::sort(out, {}, &Entry::pid);
  return out;
#else
  return std::nullopt;
#endif
}

}  // namespace proc

/*
 * Reads facts about processes from /proc and matches them against the known agents. The main work
 * is the walk in group(): from the given roots it follows the children lists, keeps the pids whose
 * stat line names the wanted group, and only then reads the details of those. group_kind() runs
 * that walk and takes the first member that agent_kind() recognises. No process data is kept
 * between calls, so an answer is a snapshot, and a process that ends halfway shows up as an empty
 * optional or a missing entry.
 */
#include "proc.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <set>
#include <sstream>

namespace panex::proc {
namespace {

constexpr size_t kMostBytes = 1 << 20;  // a longer command line is cut here

// A /proc file as it reads now, at most `kMostBytes`; none when the
// process is gone (or ends while it is read) or the file can't be read.
std::optional<std::string> slurp(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  std::array<char, 4096> buffer;
  bool failed = false;
  // Files in /proc don't tell their real size beforehand, so it reads on until a read gives
  // nothing or the limit is reached.
  while (bytes.size() < kMostBytes) {
    // The last read asks only for the room left, so the result can't grow past the limit.
    const ssize_t n = ::read(fd, buffer.data(), std::min(buffer.size(), kMostBytes - bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    bytes.append(buffer.data(), static_cast<size_t>(n));
  }
  ::close(fd);
  if (failed) return std::nullopt;
  return bytes;
}

// The process's group and session, as its stat line names them.
std::optional<std::pair<pid_t, pid_t>> ids_of(pid_t pid) {
  auto stat = slurp("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return std::nullopt;
  return group_and_session(*stat);
}

// The numeric entries of a /proc folder, at most `most`.
std::vector<pid_t> numbered(const std::string& folder, size_t most) {
  std::vector<pid_t> out;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return out;
  while (dirent* entry = readdir(dir)) {
    if (out.size() >= most) break;
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    // Takes only names that are a number to their last character: "self" parses as 0 and "12a"
    // stops at the "a", so both are left out.
    if (pid > 0 && *end == '\0') out.push_back(static_cast<pid_t>(pid));
  }
  closedir(dir);
  return out;
}

std::string base_name(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::optional<std::pair<pid_t, pid_t>> group_and_session(std::string_view stat) {
  // The last ")" ends the command name, whatever the name holds: "7 (a) b) S 1 7 5" leaves "S 1 7
  // 5", which gives group 7 and session 5.
  size_t close = stat.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::istringstream rest(std::string(stat.substr(close + 1)));
  std::string state;
  long ppid = 0, pgrp = 0, sid = 0;
  if (!(rest >> state >> ppid >> pgrp >> sid)) return std::nullopt;
  return std::pair<pid_t, pid_t>(static_cast<pid_t>(pgrp), static_cast<pid_t>(sid));
}

std::optional<Process> read(pid_t pid) {
  std::string dir = "/proc/" + std::to_string(pid);
  auto comm = slurp(dir + "/comm");
  if (!comm) return std::nullopt;
  Process process;
  process.pid = pid;
  process.name = comm->substr(0, comm->find('\n'));
  // Each argument ends with a NUL, so empty ones are kept: "ls\0\0-l\0" gives "ls", "" and "-l".
  // An unreadable command line leaves argv empty but still returns the process.
  if (auto cmdline = slurp(dir + "/cmdline")) {
    std::string word;
    for (char c : *cmdline) {
      if (c != '\0') {
        word += c;
        continue;
      }
      process.argv.push_back(word);
      word.clear();
    }
    // A text that doesn't end with a NUL, such as one cut at the size limit, still gives its last
    // word.
    if (!word.empty()) process.argv.push_back(word);
  }
  process.cwd = cwd_of(pid);
  return process;
}

std::optional<std::string> cwd_of(pid_t pid) {
  std::array<char, 4096> buffer{};
  const std::string link = "/proc/" + std::to_string(pid) + "/cwd";
  // readlink adds no NUL of its own, so the text is built from the returned length.
  const ssize_t len = readlink(link.c_str(), buffer.data(), buffer.size() - 1);
  if (len <= 0) return std::nullopt;
  return std::string(buffer.data(), static_cast<size_t>(len));
}

std::vector<pid_t> pids_of(std::string_view children) {
  std::vector<pid_t> pids;
  const char* at = children.data();
  const char* end = at + children.size();
  while (at < end) {
    if (*at == ' ' || *at == '\n') {
      ++at;
      continue;
    }
    pid_t pid = 0;
    auto [stop, error] = std::from_chars(at, end, pid);
    // The number must end at a separator or at the end of the text: in "12x 7" the 12 stops at "x"
    // and is dropped, and the search below moves on to the 7.
    if (error == std::errc() && pid > 0 && (stop == end || *stop == ' ' || *stop == '\n')) pids.push_back(pid);
    at = std::find_if(stop, end, [](char c) { return c == ' ' || c == '\n'; });
  }
  return pids;
}

std::vector<pid_t> children(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::vector<pid_t> out;
  // The kernel lists children under the thread that started them, so the lists of all threads are
  // joined.
  for (pid_t tid : numbered(tasks, kMostLookedAt)) {
    auto listed = slurp(tasks + "/" + std::to_string(tid) + "/children");
    if (!listed) continue;
    auto pids = pids_of(*listed);
    out.insert(out.end(), pids.begin(), pids.end());
  }
  return out;
}

std::vector<Process> group(pid_t pgrp, std::vector<pid_t> roots) {
  roots.push_back(pgrp);
  std::set<pid_t> seen;  // a pid taken again by a new process can't loop the walk
  std::vector<pid_t> members;
  for (std::vector<pid_t> todo = std::move(roots); !todo.empty() && seen.size() < kMostLookedAt;) {
    const pid_t pid = todo.back();
    todo.pop_back();
    // A pid may be queued twice, as a root and as someone's child; the set lets only its first
    // visit through.
    if (pid <= 0 || !seen.insert(pid).second) continue;
    auto ids = ids_of(pid);
    if (!ids) continue;  // gone: its children went to init
    // Processes outside the group are walked through as well: with a shell 100 in group 100 and
    // its child 200 in group 200, group(200, {100}) passes the shell and returns only 200.
    if (ids->first == pgrp) members.push_back(pid);
    for (pid_t child : children(pid))
      if (todo.size() + seen.size() < kMostLookedAt) todo.push_back(child);
  }
  // The walk finds members in no useful order; sorting makes the result, and so the first agent
  // found in it, follow the pids.
  std::sort(members.begin(), members.end());
  std::vector<Process> out;
  for (pid_t pid : members)
    if (auto process = read(pid)) out.push_back(std::move(*process));
  return out;
}

std::vector<pid_t> session(pid_t sid) {
  // Only when a pane ends: members that left the pane's tree are ended too.
  std::vector<pid_t> pids;
  // The cast gives the largest size_t, which means no limit here: a member that was missed would
  // be left running.
  for (pid_t pid : numbered("/proc", static_cast<size_t>(-1)))
    if (auto ids = ids_of(pid); ids && ids->second == sid) pids.push_back(pid);
  std::sort(pids.begin(), pids.end());
  return pids;
}

namespace {

// npm installs Claude Code and OpenCode as "claude.exe" and "opencode.exe".
std::string_view program(std::string_view name) {
  if (name.ends_with(".exe")) name.remove_suffix(4);
  return name;
}

}  // namespace

std::optional<std::string> agent_kind(const Process& process) {
  static const std::array<std::string, 5> kinds = {"claude", "codex", "opencode", "vibe", "grok"};
  for (const std::string& kind : kinds) {
    // The short name is tried first, then the file name in argv[0]. A process named "node" whose
    // argv[0] is "/usr/bin/codex" counts as codex. The whole name must match, so "claude-x" is no
    // agent.
    if (program(process.name) == kind) return kind;
    if (!process.argv.empty() && program(base_name(process.argv[0])) == kind) return kind;
  }
  return std::nullopt;
}

std::optional<std::string> group_kind(pid_t pgrp, pid_t root) {
  for (const Process& process : group(pgrp, {root}))
    if (auto kind = agent_kind(process)) return kind;
  return std::nullopt;
}

}  // namespace panex::proc

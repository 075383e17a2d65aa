#include "proc.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <sstream>

#include "base/files/files.h"

namespace panex::proc {
namespace {

// A process's stat, name or command line; one that ends while it is read
// reads as none.
std::optional<std::string> slurp(const std::string& path) { return files::read(path, 1 << 20); }

// The process's group and session, as its stat line names them.
std::optional<std::pair<pid_t, pid_t>> ids_of(pid_t pid) {
  auto stat = slurp("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return std::nullopt;
  return group_and_session(*stat);
}

template <typename Keep>
std::vector<pid_t> pids_where(Keep keep) {
  std::vector<pid_t> pids;
  DIR* dir = opendir("/proc");
  if (dir == nullptr) return pids;
  while (dirent* entry = readdir(dir)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    if (auto ids = ids_of(static_cast<pid_t>(pid)); ids && keep(*ids)) pids.push_back(pid);
  }
  closedir(dir);
  std::sort(pids.begin(), pids.end());
  return pids;
}

std::string base_name(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::optional<std::pair<pid_t, pid_t>> group_and_session(std::string_view stat) {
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
    if (!word.empty()) process.argv.push_back(word);
  }
  std::array<char, 4096> buffer{};
  ssize_t len = readlink((dir + "/cwd").c_str(), buffer.data(), buffer.size() - 1);
  if (len > 0) process.cwd = std::string(buffer.data(), static_cast<size_t>(len));
  return process;
}

std::vector<Process> group(pid_t pgrp) {
  std::vector<Process> out;
  for (pid_t pid : pids_where([&](auto ids) { return ids.first == pgrp; }))
    if (auto process = read(pid)) out.push_back(std::move(*process));
  return out;
}

std::vector<pid_t> session(pid_t sid) {
  return pids_where([&](auto ids) { return ids.second == sid; });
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
    if (program(process.name) == kind) return kind;
    if (!process.argv.empty() && program(base_name(process.argv[0])) == kind) return kind;
  }
  return std::nullopt;
}

std::optional<std::string> group_kind(pid_t pgrp) {
  for (const Process& process : group(pgrp))
    if (auto kind = agent_kind(process)) return kind;
  return std::nullopt;
}

}  // namespace panex::proc

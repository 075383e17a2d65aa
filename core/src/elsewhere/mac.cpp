// The real sources of a scan: the process table and the open files (from
// /proc, else ps and lsof) and the agents' home folders.
#include <dirent.h>
#include <fmt/format.h>
#include <limits.h>
#include <unistd.h>

#include "common/profile.h"
#include "base/utf8/utf8.h"
#include "elsewhere/scan.h"
#include "proc/proc.h"
#include "process/process.h"
#include "session/locate.h"
#include "text/text.h"

namespace elsewhere {
namespace {

constexpr auto kLimit = std::chrono::seconds(10);
// A process holding more is read no further.
constexpr int kMostFiles = 4096;

std::optional<std::string> link_of(const std::string& path) {
  char target[PATH_MAX];
  const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return std::nullopt;
  std::string out(target, static_cast<std::size_t>(n));
  // A line break would end lsof's line.
  if (out.find('\n') != std::string::npos) return std::nullopt;
  return out;
}

// The process's working folder and open files from /proc, in lsof's form.
std::optional<std::string> proc_open_files(std::uint32_t pid) {
  const std::string base = "/proc/" + std::to_string(pid);
  auto cwd = link_of(base + "/cwd");
  if (!cwd) return std::nullopt;
  std::string out = "fcwd\nn" + *cwd + "\n";
  DIR* dir = ::opendir((base + "/fd").c_str());
  if (!dir) return out;
  int count = 0;
  while (const dirent* item = ::readdir(dir)) {
    if (item->d_name[0] < '0' || item->d_name[0] > '9') continue;
    if (++count > kMostFiles) break;
    if (auto target = link_of(base + "/fd/" + item->d_name)) out += fmt::format("f{}\nn{}\n", item->d_name, *target);
  }
  ::closedir(dir);
  return out;
}

}  // namespace

std::optional<std::string> Mac::processes() {
  // Where /proc is there, the same table read in one pass without a program.
  if (auto table = proc::table()) {
    std::string out;
    for (const auto& p : *table) out += fmt::format("{} {} {} {}\n", p.pid, p.ppid, proc::lstart(p.started), p.command);
    return out;
  }
  auto ran = process::run({.program = "ps",
                           .args = {"-axww", "-o", "pid=,ppid=,lstart=,command="},
                           .env = {{"TZ", "UTC"}},
                           .timeout = kLimit});
  if (!ran || !ran->success()) return std::nullopt;
  return utf8::lossy(ran->out);
}

std::optional<std::string> Mac::open_files(std::uint32_t pid) {
  // Where /proc is there, read without starting a program.
  if (::access("/proc/self/fd", F_OK) == 0) return proc_open_files(pid);
  auto ran = process::run({.program = "lsof", .args = {"-w", "-Fn", "-p", std::to_string(pid)}, .timeout = kLimit});
  if (!ran) return std::nullopt;
  return utf8::lossy(ran->out);
}

std::optional<std::filesystem::path> Mac::claude_home() { return session::claude_home(); }
std::optional<std::filesystem::path> Mac::codex_sessions() { return session::codex_sessions(); }

std::vector<std::optional<std::string>> Mac::watched_sessions() { return {std::nullopt, "vorn" + profile::suffix()}; }

std::optional<ProcessNow> process_now(Sources& sources, std::uint32_t pid) {
  auto table = sources.processes();
  if (!table) return std::nullopt;
  ByPid by_pid;
  for (auto& p : parse_ps(*table)) by_pid.emplace(p.pid, std::move(p));
  auto found = by_pid.find(pid);
  if (found == by_pid.end()) return std::nullopt;
  ProcessNow now{.started = found->second.started};
  if (auto parent = by_pid.find(found->second.ppid); parent != by_pid.end())
    now.parent = Process::program(parent->second.command);
  return now;
}

}  // namespace elsewhere

// The real sources of a scan: the process table (from /proc, else ps), lsof
// and the agents' home folders.
#include <fmt/format.h>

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

}  // namespace

std::optional<std::string> Mac::processes() {
  // Where /proc is there, the same table read in one pass without a program.
  if (auto table = proc::table()) {
    std::string out;
    for (const auto& p : *table)
      out += fmt::format("{} {} {} {}\n", p.pid, p.ppid, proc::lstart(p.started), p.command);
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

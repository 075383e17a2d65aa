// What /proc says about the processes in a pane: the members of its
// foreground process group, their names, command lines and folders.
// Group members are looked for in the pane's own process tree (from each
// process's /proc/<pid>/task/<tid>/children), not in all of /proc: a pane
// server with 200 panes asks often, and the machine runs thousands of
// processes. Every read is bounded, and a process that ends while it is
// read is simply not there.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace panex::proc {

struct Process {
  pid_t pid = 0;
  std::string name;               // the kernel's short name (comm)
  std::vector<std::string> argv;  // empty when it can't be read
  std::optional<std::string> cwd;
};

std::optional<Process> read(pid_t pid);
// Only the process's working folder.
std::optional<std::string> cwd_of(pid_t pid);

// Fields 5 (process group) and 6 (session) of a /proc/<pid>/stat line,
// read after the command name, which may itself hold spaces and
// parentheses.
std::optional<std::pair<pid_t, pid_t>> group_and_session(std::string_view stat);

// The pids in a children file ("12 345 "); words that aren't pids are
// skipped.
std::vector<pid_t> pids_of(std::string_view children);

// The processes the threads of `pid` started that still run; none for a
// process that is gone.
std::vector<pid_t> children(pid_t pid);

// Every process of process group `pgrp` among `roots` and their
// descendants, by pid, looking at no more than `kMostLookedAt` processes.
// The group's leader (pid `pgrp`) is a root too. A member whose parent
// ended and left it to init is outside the tree and isn't seen, nor, on a
// kernel without children lists, is any process but the roots.
inline constexpr size_t kMostLookedAt = 4096;
std::vector<Process> group(pid_t pgrp, std::vector<pid_t> roots);

// Every process of the session led by `sid`, by pid.
std::vector<pid_t> session(pid_t sid);

// The agent kind a program stands for: its name, or the file name of its
// first argument, being one of claude, codex, opencode, vibe, grok (npm's
// "claude.exe" and "opencode.exe" included).
std::optional<std::string> agent_kind(const Process& process);

// The kind of the first member of the process group, among the pane's
// processes under `root`, that is an agent: a launcher such as Codex's
// node script runs the agent as its child.
std::optional<std::string> group_kind(pid_t pgrp, pid_t root);

}  // namespace panex::proc

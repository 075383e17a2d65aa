// What /proc says about the processes in a pane: the members of its
// foreground process group, their names, command lines and folders.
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

// Fields 5 (process group) and 6 (session) of a /proc/<pid>/stat line,
// read after the command name, which may itself hold spaces and
// parentheses.
std::optional<std::pair<pid_t, pid_t>> group_and_session(std::string_view stat);

// Every process whose process group is `pgrp`, by pid.
std::vector<Process> group(pid_t pgrp);

// Every process of the session led by `sid`, by pid.
std::vector<pid_t> session(pid_t sid);

// The agent kind a program stands for: its name, or the file name of its
// first argument, being one of claude, codex, opencode, vibe, grok (npm's
// "claude.exe" and "opencode.exe" included).
std::optional<std::string> agent_kind(const Process& process);

// The kind of the first member of the process group that is an agent: a
// launcher such as Codex's node script runs the agent as its child.
std::optional<std::string> group_kind(pid_t pgrp);

}  // namespace panex::proc

// One look for agents outside the pane servers: the process table, where
// each process runs, Claude Code's session files and Codex's open files
// and rollouts. How far each rollout was read is kept for the next look.
// Nothing fails a scan: a command, folder, file or line that can't be read
// leaves out that agent, or that fact of it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "panex/records.h"

namespace elsewhere {

// How a scan reads the system; `Mac` is the real one.
class Sources {
 public:
  virtual ~Sources() = default;
  // The lines of `ps -axww -o pid=,ppid=,lstart=,command=` under TZ=UTC
  // (read from /proc where it is there); none unless they could be read.
  virtual std::optional<std::string> processes() = 0;
  // The open files as `lsof -w -Fn -p <pid>` prints them, whatever its exit
  // (read from /proc where it is there); none when they can't be read.
  virtual std::optional<std::string> open_files(std::uint32_t pid) = 0;
  virtual std::optional<std::filesystem::path> claude_home() = 0;
  virtual std::optional<std::filesystem::path> codex_sessions() = 0;
  // The pane-server sessions the pane watchers already see (none: the
  // person's default session).
  virtual std::vector<std::optional<std::string>> watched_sessions() = 0;
};

class Mac : public Sources {
 public:
  std::optional<std::string> processes() override;
  std::optional<std::string> open_files(std::uint32_t pid) override;
  std::optional<std::filesystem::path> claude_home() override;
  std::optional<std::filesystem::path> codex_sessions() override;
  std::vector<std::optional<std::string>> watched_sessions() override;
};

// One line of the process table.
struct Process {
  std::string started;  // the five words of its start, single blanks between
  std::string command;
  std::uint32_t pid = 0;
  std::uint32_t ppid = 0;

  // The program's name: the part after the last "/" of its path, an app
  // bundle's path kept whole though it holds blanks.
  static std::string program(std::string_view command);
};

// A process id as ps and pgrep print it: an optional "+", then decimal
// digits, at most 4294967295.
std::optional<std::uint32_t> read_pid(std::string_view word);

// A line of ps's output; none when it lacks a word or a command.
std::optional<Process> parse_ps_line(std::string_view line);
std::vector<Process> parse_ps(std::string_view output);

using ByPid = std::map<std::uint32_t, Process>;

// Where a process runs, from the chain of its parents.
struct InPanex {
  std::optional<std::string> session;
};
struct InApp {
  std::string name;
};
using Place = std::variant<std::monostate, InPanex, InApp>;  // monostate: unknown
Place place_of(const ByPid& processes, std::uint32_t pid);

// The place an agent is shown with, or none; false when it runs in a
// pane that a pane watcher already sees.
bool shown_place(const Place& place, const std::vector<std::optional<std::string>>& watched,
                 std::optional<std::string>& shown);
bool watched(const std::optional<std::string>& session, const std::vector<std::optional<std::string>>& sessions);

// One agent found outside.
struct Found {
  std::string started;
  std::string cwd;
  std::optional<std::string> session_id;
  std::optional<std::filesystem::path> transcript;
  std::optional<std::string> waiting_for;
  std::optional<std::string> place;
  std::optional<std::string> name;
  std::string kind;  // "claude" or "codex"
  std::uint32_t pid = 0;
  panex::AgentState state = panex::AgentState::Unknown;

  // "elsewhere-<pid>-" and six hex digits of the start's FNV-1a hash: the
  // same for the life of the process, another for a reused pid.
  std::string pane_id() const;
};

std::vector<Found> claude_sessions(const std::filesystem::path& home, const std::vector<Process>& processes,
                                   const std::vector<std::optional<std::string>>& watched);

// The working folder and the rollout a Codex process holds open.
struct OpenFiles {
  std::optional<std::string> cwd;
  std::optional<std::filesystem::path> rollout;
};
OpenFiles codex_open_files(std::string_view lsof, const std::filesystem::path& sessions);

// How far a Codex rollout has been followed.
struct CodexTail {
  std::string pending;  // the bytes after the last complete line
  std::uint64_t read_to = 0;
  std::optional<bool> working;  // after the last task event seen
};
// Reads what the file gained; the agent's state.
panex::AgentState follow(CodexTail& tail, const std::filesystem::path& rollout);
// A task event in one rollout line moves `working`.
void take_line(CodexTail& tail, std::string_view line);

class Scan {
 public:
  // The Claude Code agents by pid, then the Codex agents in the order of
  // the process table.
  std::vector<Found> find(Sources& sources);
  // The same agents with their Codex rollouts' new lines followed, for
  // when only those grew.
  std::vector<Found> followed(std::vector<Found> found);

 private:
  std::vector<Found> codex(Sources& sources, const std::filesystem::path& sessions,
                           const std::vector<Process>& processes);

  std::map<std::filesystem::path, CodexTail> tails_;
};

// A fresh look at one process, for a move.
struct ProcessNow {
  std::string started;
  std::optional<std::string> parent;  // its parent's program
};
std::optional<ProcessNow> process_now(Sources& sources, std::uint32_t pid);

}  // namespace elsewhere

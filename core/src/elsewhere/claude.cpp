// Claude Code agents outside the pane servers, from the session file each
// Claude Code process writes in "sessions" under its home.
#include <algorithm>

#include "agent_kind/agent_kind.h"
#include "elsewhere/claude_session.h"
#include "elsewhere/scan.h"
#include "session/files.h"
#include "session/locate.h"
#include "text/text.h"

namespace elsewhere {
namespace {

namespace fs = std::filesystem;

// Claude Code on Linux writes its process's start as /proc/<pid>/stat
// gives it (field 22: clock ticks since boot), not as ps prints it.
bool started_at_tick(std::uint32_t pid, std::string_view ticks) {
  if (ticks.empty() || !std::ranges::all_of(ticks, [](char c) { return c >= '0' && c <= '9'; })) return false;
  auto stat = session::files::read("/proc/" + std::to_string(pid) + "/stat", 4096);
  if (!stat) return false;
  const auto name_end = stat->rfind(')');
  if (name_end == std::string::npos) return false;
  std::string_view rest = std::string_view(*stat).substr(name_end + 1);
  for (int field = 3; field <= 22; ++field) {
    rest = text::trim_start(rest);
    const auto end = std::min(rest.find(' '), rest.size());
    if (field == 22) return rest.substr(0, end) == ticks;
    rest.remove_prefix(end);
  }
  return false;
}

// The file's process: running, and the one that wrote it.
bool written_by(const ClaudeSession& session, const Process& process) {
  if (session.procStart)
    return text::collapse(*session.procStart) == text::collapse(process.started) ||
           started_at_tick(process.pid, *session.procStart);
  return Process::program(process.command) == "claude" ||
         process.command.find("@anthropic-ai/claude-code/") != std::string::npos;
}

panex::AgentState state_of(const std::optional<std::string>& status) {
  if (status == "waiting") return panex::AgentState::Blocked;
  if (status == "busy") return panex::AgentState::Working;
  if (status == "idle") return panex::AgentState::Idle;
  return panex::AgentState::Unknown;
}

}  // namespace

std::vector<Found> claude_sessions(const fs::path& home, const std::vector<Process>& processes,
                                   const std::vector<std::optional<std::string>>& watched) {
  ByPid by_pid;
  for (const auto& p : processes) by_pid.emplace(p.pid, p);
  std::vector<Found> found;
  std::error_code ec;
  for (fs::directory_iterator it(home / "sessions", ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".json") continue;
    auto text = session::files::read(it->path());
    if (!text) continue;
    auto session = read_claude_session(*text);
    if (!session || !interactive(*session)) continue;
    auto process = by_pid.find(session->pid);
    if (process == by_pid.end() || !written_by(*session, process->second)) continue;
    std::optional<std::string> place;
    if (!shown_place(place_of(by_pid, session->pid), watched, place)) continue;
    Found agent{.started = process->second.started,
                .cwd = session->cwd,
                .session_id = session->sessionId,
                .place = std::move(place),
                .name = shown_name(*session),
                .kind = std::string(agent_kind::word(agent_kind::Kind::claude)),
                .pid = session->pid,
                .state = state_of(session->status)};
    // The id names a file in the project folder, never a path out of it.
    const fs::path file = session->sessionId + ".jsonl";
    const fs::path transcript = home / "projects" / session::project_folder(session->cwd) / file;
    std::error_code missing;
    if (file.filename() == file && fs::exists(transcript, missing)) agent.transcript = transcript;
    if (agent.state == panex::AgentState::Blocked) agent.waiting_for = session->waitingFor;
    found.push_back(std::move(agent));
  }
  std::ranges::stable_sort(found, {}, &Found::pid);
  return found;
}

}  // namespace elsewhere

/*
 * Restarts one of Vorn's own agents in the pane it already has, so that it comes back with the
 * talk tools. rewire first makes the checks that can turn the restart down, then ends the process,
 * waits for it to leave the pane, and resumes the conversation or starts afresh under the same
 * name. commands_running_under finds the shell commands an agent still has going; elsewhere_move
 * uses it too before ending an old copy.
 */
#include "moving/rewire.h"

#include <fmt/format.h>

#include <algorithm>

#include "agent_kind/agent_kind.h"
#include "elsewhere/scan.h"
#include "panex/panex.h"
#include "session/locate.h"
#include "start_waits/start_waits.h"
#include "text/text.h"

namespace moving {
namespace {

constexpr auto kLimit = std::chrono::seconds(5);
constexpr auto kLeave = std::chrono::seconds(10);
constexpr auto kLook = std::chrono::milliseconds(200);

// Any kind other than opencode and codex is looked up as claude. resume_command makes the same
// choice, and the two must stay in step for its command to fit the id found here.
std::expected<session::Running, std::string> running(const panex::Flocket& own, const inbox::Entry& entry) {
  if (agent_kind::parse(entry.kind) == agent_kind::Kind::opencode)
    return session::running_opencode(own, entry.pane_id, entry.cwd);
  if (agent_kind::parse(entry.kind) == agent_kind::Kind::codex) return session::running_codex(own, entry.pane_id);
  return session::running_in(own, entry.pane_id, entry.cwd);
}

std::string resume_command(std::string_view kind, const std::string& id) {
  if (agent_kind::parse(kind) == agent_kind::Kind::opencode) return "opencode -s " + id;
  if (agent_kind::parse(kind) == agent_kind::Kind::codex) return "codex resume " + id;
  return "claude --resume " + id;
}

}  // namespace

// Looks at direct children only, and counts one only when its command line holds the
// shell-snapshots path; other helpers of the agent don't make it busy. pgrep exits with an error
// when there are no children, so its exit status isn't looked at and empty output gives an empty
// list.
std::vector<std::string> commands_running_under(std::uint32_t pid) {
  auto children =
      panex::output(process::Command{.program = "pgrep", .args = {"-P", std::to_string(pid)}, .timeout = kLimit});
  if (!children) return {};
  std::vector<std::string> commands;
  // Turns pgrep's one pid a line into words with single spaces: "101\n102\n" becomes "101 102".
  const std::string words = text::collapse(children->out);
  for (std::size_t start = 0; start < words.size();) {
    // The last word has no space after it, so min() turns npos into the length. For "101 102" the
    // words end at 3 and 7, and the next start, 8, ends the loop.
    const std::size_t end = std::min(words.find(' ', start), words.size());
    if (auto child = elsewhere::read_pid(std::string_view(words).substr(start, end - start))) {
      auto ran = panex::output(process::Command{
          .program = "ps", .args = {"-ww", "-o", "command=", "-p", std::to_string(*child)}, .timeout = kLimit});
      // A child may end between the two commands; ps then fails and the child is left out.
      if (ran && ran->success()) {
        const std::string_view command = text::trim(ran->out);
        if (command.find("/.claude/shell-snapshots/") != std::string_view::npos) commands.emplace_back(command);
      }
    }
    start = end + 1;
  }
  return commands;
}

std::expected<Rewired, std::string> rewire(const panex::Flockets& flockets, panex::Launcher& launcher,
                                           const inbox::Entry& entry, const HasTools& has_tools, clocks::Clock& clock) {
  const panex::Flocket& own = flockets.vorn;
  auto agent = running(own, entry);
  if (!agent) return std::unexpected(agent.error());
  // Everything down to the kill only looks, so each return before it leaves the agent running as
  // it was.
  if (has_tools(agent->argv)) return Rewired::has_the_tools;
  if (!panex::valid_agent_name(entry.target))
    return std::unexpected(
        fmt::format("it has no name of its own ({}), and panex starts agents only under one, so it was left running",
                    entry.target));
  if (!commands_running_under(agent->pid).empty()) return Rewired::busy;
  auto ended = panex::output(
      process::Command{.program = "kill", .args = {"-TERM", std::to_string(agent->pid)}, .timeout = kLimit});
  if (!ended || !ended->success()) return std::unexpected("its process couldn't be ended");
  // The new agent starts in this same pane, so the old process has to be out of it first. A pane
  // that can't be read counts as left.
  for (const auto until = clock.now() + kLeave;;) {
    auto processes = panex::foreground_processes(own, entry.pane_id);
    if (!processes || std::ranges::none_of(*processes, [&](const auto& p) { return p.pid == agent->pid; })) break;
    if (clock.now() >= until) return std::unexpected("its process didn't end");
    clock.sleep(kLook);
  }
  // With nothing said yet there is no conversation to resume, so the agent is started anew.
  auto started = agent->said ? launcher.resume_as(entry.target, entry.pane_id, agent->id, entry.kind)
                             : launcher.start(entry.target, entry.kind, entry.pane_id);
  auto ready = started ? launcher.wait_ready(entry.target, start_waits::ready_within)
                       : panex::Done(std::unexpected(started.error()));
  // The old process is gone by now and can't be left as it was, so the error carries the command
  // that brings the conversation back, such as "codex resume" with its id.
  if (!ready)
    return std::unexpected(fmt::format("it didn't come back ({}); resume it with {}", ready.error().text(),
                                       resume_command(entry.kind, agent->id)));
  return Rewired::restarted;
}

}  // namespace moving

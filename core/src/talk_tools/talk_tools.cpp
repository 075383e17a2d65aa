/*
 * Runs a background pass that picks the listed agents worth restarting, hands each to `rewire` and
 * turns the outcome into a log line. A pass copies the wired targets and then the inbox entries,
 * so filtering and restarting work on those copies. The `tried` set belongs to the loop's thread
 * and carries over from pass to pass, which keeps an agent from being restarted over and over.
 */
#include "talk_tools/talk_tools.h"

#include <fmt/format.h>

#include <algorithm>

#include "agent_kind/agent_kind.h"
#include "settings/settings.h"
#include "talk/deliver.h"
#include "threads/threads.h"

namespace talk_tools {

using moving::rewire;
using moving::Rewired;
using parts::Parts;

namespace {

bool talks(const std::string& kind) {
  return agent_kind::is(kind, {agent_kind::Kind::claude, agent_kind::Kind::codex, agent_kind::Kind::opencode});
}

// Whether the loop may restart the entry's agent now.
bool wants_tools(const inbox::Entry& entry, const std::set<std::string>& wired, const std::set<std::string>& tried) {
  const bool at_rest = entry.reported == panex::AgentState::Idle || entry.reported == panex::AgentState::Done;
  return entry.origin == panex::Origin::Vorn && talks(entry.kind) && !wired.contains(entry.target) && at_rest &&
         !entry.needs_you() && !tried.contains(entry.target);
}

}  // namespace

std::string note_rewired(std::set<std::string>& tried, const std::string& target,
                         const std::expected<Rewired, std::string>& outcome) {
  if (!outcome) return fmt::format("talk: couldn't give the tools to {}: {}", target, outcome.error());
  switch (*outcome) {
    case Rewired::restarted:
      return "talk: gave the tools to " + target;
    case Rewired::has_the_tools:
      return fmt::format("talk: {} has the tools already, left running", target);
    case Rewired::busy:
      // Forgetting the target lets the next pass pick it again. After any other outcome, a failure
      // included, it stays in `tried`.
      tried.erase(target);
      return fmt::format("talk: {} is running a command, left running for now", target);
  }
  return {};
}

std::vector<std::string> give_tools_once(Parts& service, locks::Named<talk::Tokens>& tokens,
                                         std::set<std::string>& tried) {
  if (!settings::Settings::load().agents_talk) return {};
  const auto wired = tokens.with([](talk::Tokens& t) {
    const auto names = t.wired();
    return std::set<std::string>(names.begin(), names.end());
  });
  auto kept = service.inbox().with([](inbox::Inbox& in) { return in.listed(); });
  std::erase_if(kept, [&](const inbox::Entry& entry) { return !wants_tools(entry, wired, tried); });
  std::vector<std::string> lines;
  for (const auto& entry : kept) {
    // Must come before `rewire`: `note_rewired` takes a busy target out again, and inserting
    // afterwards would undo that.
    tried.insert(entry.target);
    lines.push_back(note_rewired(
        tried, entry.target, rewire(service.flockets(), service.launcher(), entry, talk::has_tools, service.clock())));
  }
  return lines;
}

void give_tools_to_running_agents(Parts& service, locks::Shared<talk::Tokens> tokens) {
  // Both are captured by copy because the thread outlives this call and the caller's reference.
  threads::spawn([service, tokens]() mutable {
    std::set<std::string> tried;
    for (;;) {
      service.clock().sleep(std::chrono::seconds(5));
      for (const auto& line : give_tools_once(service, *tokens, tried)) fmt::print(stderr, "{}\n", line);
    }
  });
}

}  // namespace talk_tools

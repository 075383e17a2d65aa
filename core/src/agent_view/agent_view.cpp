/*
 * Derives short facts about an agent from its inbox entry and from the stored tasks. A waiting
 * question outranks the reported state in both word functions. The task lookup loads the tasks
 * first, then searches them from the newest back.
 */
#include "agent_view/agent_view.h"

#include <charconv>
#include <limits>

#include "agent_kind/agent_kind.h"
#include "session/session.h"

namespace agent_view {

std::string_view state_word(const inbox::Entry& entry) {
  if (entry.needs_you()) return "blocked";
  return json::word(entry.reported);
}

std::string_view disposition(const inbox::Entry& entry) {
  if (entry.needs_you()) return "blocked";
  if (entry.reported != panex::AgentState::Working) return "now";
  // Codex takes typed text as an interruption; the others queue it.
  return agent_kind::parse(entry.kind) == agent_kind::Kind::codex ? "confirm" : "queue";
}

std::optional<TaskWords> task_words(std::string_view target) {
  std::vector<task::Task> tasks;
  for (const auto& id : task::ids())
    if (auto found = task::find(id)) tasks.push_back(std::move(*found));
  return task_words(target, tasks);
}

std::optional<TaskWords> task_words(std::string_view target, const std::vector<task::Task>& tasks) {
  for (auto it = tasks.rbegin(); it != tasks.rend(); ++it) {
    if (it->agent != target) continue;
    auto text = session::asked_line(it->prompt);
    // The newest matching task decides: when its prompt yields no line, older tasks are not tried.
    if (!text) return std::nullopt;
    return TaskWords{std::move(*text), started_ms(it->id)};
  }
  return std::nullopt;
}

// "t1700000000-2" gives 1700000000000; a missing "-" is accepted, but an empty or partly numeric
// number gives none.
std::optional<std::uint64_t> started_ms(std::string_view task_id) {
  if (!task_id.starts_with('t')) return std::nullopt;
  std::string_view number = task_id.substr(1);
  number = number.substr(0, number.find('-'));
  // from_chars takes no leading plus sign, so one is dropped here.
  if (number.starts_with('+')) number.remove_prefix(1);
  std::uint64_t seconds = 0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), seconds);
  if (number.empty() || error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  // Checked before multiplying, since unsigned overflow would wrap to a wrong time without an
  // error.
  if (seconds > std::numeric_limits<std::uint64_t>::max() / 1000) return std::nullopt;
  return seconds * 1000;
}

}  // namespace agent_view

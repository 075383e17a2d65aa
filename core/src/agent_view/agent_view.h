// The small views of an agent that several handlers share: its one state
// word, what a request sent to it now would do, and the words of the task
// it runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inbox/inbox.h"
#include "task/task.h"

namespace agent_view {

// "blocked" when the agent needs the person, else its reported state's
// word: a question an allowance is about to answer doesn't block.
std::string_view state_word(const inbox::Entry& entry);

// What happens to a request sent to the agent now: "blocked", "now",
// "queue" (typed while it works) or "confirm" (sending may interrupt it).
std::string_view disposition(const inbox::Entry& entry);

struct TaskWords {
  std::string text;
  std::optional<std::uint64_t> at;  // ms since the Unix epoch
  bool operator==(const TaskWords&) const = default;
};

// The words of the newest task that runs on `target`.
std::optional<TaskWords> task_words(std::string_view target);
// The same over given tasks, oldest first.
std::optional<TaskWords> task_words(std::string_view target, const std::vector<task::Task>& tasks);

// The start time that a task id "t{seconds}-{n}" carries, in ms.
std::optional<std::uint64_t> started_ms(std::string_view task_id);

}  // namespace agent_view

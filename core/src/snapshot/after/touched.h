// Which paths of its folder a task touched, and when it last touched each:
// what its editing tools wrote, what its commands wrote or removed, what
// its build and package tools are known to produce, and whether it ran git.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "snapshot/after/calls.h"

namespace snapshot::after {

struct Touched {
  std::vector<std::string> paths;  // relative to the task's folder; may hold glob patterns
  std::vector<std::string> times;  // the latest touch of each path
  bool git = false;                // some command ran git

  // The latest non-empty time among the paths that match `changed`.
  std::optional<std::string> last_at(std::string_view changed) const;
};

Touched touched(const std::vector<Timed>& calls, const std::filesystem::path& task, const std::filesystem::path& home);

// Whether a touched path (or pattern) covers a changed path: equal, one a
// folder of the other, or a pattern matching it or one of its folders.
bool matches(std::string_view touched, std::string_view changed);

namespace glob {
// "*" and "?" never match "/"; a bracket matches one character other than
// "/" without its contents being looked at.
bool go(const std::vector<char32_t>& pattern, const std::vector<char32_t>& text);
}  // namespace glob

}  // namespace snapshot::after

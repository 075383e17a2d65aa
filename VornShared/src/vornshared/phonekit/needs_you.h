// The line that says how many agents wait for the person, naming them
// where names are known.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace VornShared {

struct NeedsYouWords {
  // With names the count is not used: one, two, or the first two and how
  // many more. Without, "1 agent needs you" or "%lld agents need you".
  static std::string line(long long count, const std::optional<std::vector<std::string>>& names = std::nullopt);
};

}  // namespace VornShared

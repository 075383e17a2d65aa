#include "stuck/stuck.h"

#include <algorithm>

namespace stuck {

std::optional<std::uint64_t> usual_turn_ms(std::vector<std::uint64_t> lengths) {
  if (lengths.size() < 3) return std::nullopt;
  std::ranges::sort(lengths);
  return lengths[lengths.size() / 2];
}

}  // namespace stuck

// Signs that a working agent is stuck, and the helpers they are read with.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace stuck {

// The agent's usual turn: the middle of its past turn lengths (the higher
// middle one for an even count); none for fewer than 3.
std::optional<std::uint64_t> usual_turn_ms(std::vector<std::uint64_t> lengths);

}  // namespace stuck

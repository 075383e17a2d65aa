// The agents the talk tests pass messages between: ada asks, at work in the
// shop folder (or in none), and bob, in none, is asked.
#pragma once

#include <optional>

#include "talk/records.h"

namespace talk_test {

inline const talk::AgentRef kAda{"ada", "shop"};
inline const talk::AgentRef kAdaNoFolder{"ada", std::nullopt};
inline const talk::AgentRef kBob{"bob", std::nullopt};

}  // namespace talk_test

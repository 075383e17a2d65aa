// How long a freshly started agent is waited for, and what its launch
// record says while it asks a question before it takes a request. Shared
// by every path that starts an agent: a launch, the ready agent, a move.
#pragma once

#include <chrono>
#include <string_view>

namespace start_waits {

// An agent that came up idle, or is on its way there, must be ready by then.
inline constexpr std::chrono::seconds ready_within{60};
// An agent that came up asking first waits on the person, who may be away.
inline constexpr std::chrono::seconds answered_within{1800};
// The launch record's message while a request waits behind that question.
inline constexpr std::string_view asking_first = "It's asking a question first. Your request goes once you answer it.";

}  // namespace start_waits

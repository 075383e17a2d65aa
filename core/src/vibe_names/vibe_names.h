// The pane-server name of a Mistral Vibe agent moved into the pane server.
#pragma once

#include <string>
#include <string_view>

namespace vibe {

// A name the pane server takes as an agent name: 1 to 32 characters, the
// first a small ASCII letter, each a small letter, a digit, "_" or "-".
bool usable_name(std::string_view name);

// The name itself when usable, else "vibe-" and the session id's first 8
// characters in small letters.
std::string move_name(std::string_view name, std::string_view session_id);

}  // namespace vibe

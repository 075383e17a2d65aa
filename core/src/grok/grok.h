// Grok agents: the name one gets when it is moved into the pane server.
// Its session files are read by session/grok.h.
#pragma once

#include <string>
#include <string_view>

namespace grok {

// The name itself when usable, else "grok-" and the session id's first 8
// characters in small letters.
std::string move_name(std::string_view name, std::string_view session_id);

}  // namespace grok

// OpenCode agents: the name one gets when it is moved into the pane
// server, and whether a freshly started OpenCode is up. Reads screens with
// the OpenCode question parser, so this front module sits with the
// readers (layer 3); its sessions (session/opencode.h) sit with the panes.
#pragma once

#include <string>
#include <string_view>

namespace opencode {

// The name itself when usable (as `vibe::usable_name`), else "opencode-"
// and the session id's last 8 characters in small letters.
std::string move_name(std::string_view name, std::string_view session_id);

enum class StartState { ready = 0, asking = 1, starting = 2 };

// Asking when a question shows; else ready when a line shows OpenCode's
// "ctrl+p commands" footer; else still starting.
StartState start_state(std::string_view screen);

}  // namespace opencode

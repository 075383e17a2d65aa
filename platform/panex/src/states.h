// What a known agent is doing, told from its screen: the agents' programs
// report nothing to a pane server, so the server reads their footers and
// dialogs (Claude Code, Codex, OpenCode).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace panex::states {

// "blocked" (a question or dialog waits on the person), "working" or
// "idle" (its prompt is drawn); nothing for kinds whose screens the server
// does not know, nor for a screen that shows none of these yet.
std::optional<std::string> from_screen(std::string_view kind, std::string_view visible);

}  // namespace panex::states

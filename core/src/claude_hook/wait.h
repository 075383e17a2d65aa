// Claude Code's permission hook: the client that Claude Code runs
// (`wendle hook --socket <path>`), the service's hook socket and the
// requests waiting on it. None does anything yet: the client returns at
// once, as it does on any failure, and no request waits.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "inbox.h"
#include "question/question.h"
#include "sync.h"

namespace claude_hook::wait {

// Forwards the hook input to the socket and prints the decision.
void client(const std::string& socket_path);

// Starts the thread of the hook socket and returns at once.
void serve(locks::Shared<inbox::Inbox> inbox);

// The question a waiting hook request holds for the outside agent whose
// inbox entry has this pane id.
std::optional<question::Question> question(std::string_view pane_id);

}  // namespace claude_hook::wait

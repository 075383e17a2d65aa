// Claude Code's permission hook: the client that Claude Code runs
// (`wendle hook --socket <path>`) and the service's hook socket. Both do
// nothing yet: the client returns at once, as it does on any failure.
#pragma once

#include <string>

#include "inbox.h"
#include "sync.h"

namespace claude_hook::wait {

// Forwards the hook input to the socket and prints the decision.
void client(const std::string& socket_path);

// Starts the thread of the hook socket and returns at once.
void serve(locks::Shared<inbox::Inbox> inbox);

}  // namespace claude_hook::wait

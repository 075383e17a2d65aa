/*
 * Stands in with empty behaviour: serving and passing on do nothing, and no pane has a question.
 */
#include "claude_hook/wait.h"

namespace claude_hook::wait {

void client(const std::string&) {}

void serve(locks::Shared<inbox::Inbox>) {}

std::optional<question::Question> question(std::string_view) { return std::nullopt; }

}  // namespace claude_hook::wait

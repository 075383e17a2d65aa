#include "claude_hook/wait.h"

namespace claude_hook::wait {

void client(const std::string&) {}

void serve(locks::Shared<inbox::Inbox>) {}

}  // namespace claude_hook::wait

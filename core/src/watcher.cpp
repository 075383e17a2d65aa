#include "watcher.h"

#include <utility>

namespace watcher {

Watcher::Watcher(locks::Shared<inbox::Inbox> inbox) : inbox_(std::move(inbox)) {}

std::expected<void, std::string> Watcher::run() { return {}; }

}  // namespace watcher

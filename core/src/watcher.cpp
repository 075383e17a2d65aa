/*
 * Keeps the flocket and inbox handed to it; run reports success without using them.
 */
#include "watcher.h"

#include <utility>

namespace watcher {

Watcher::Watcher(panex::Flocket flocket, locks::Shared<inbox::Inbox> inbox)
    : flocket_(std::move(flocket)), inbox_(std::move(inbox)) {}

std::expected<void, panex::Error> Watcher::run() { return {}; }

}  // namespace watcher

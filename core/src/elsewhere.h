// Agents running outside the pane server. Only the start of their watcher
// exists so far, and it starts nothing.
#pragma once

#include "inbox.h"
#include "sync.h"

namespace elsewhere {

inline void watch_forever(locks::Shared<inbox::Inbox>) {}

}  // namespace elsewhere

// The pane watcher: follows a pane server's events and fills the inbox.
// Only its entry points exist so far; `run` returns at once.
#pragma once

#include <expected>

#include "inbox.h"
#include "panex/error.h"
#include "panex/flocket.h"
#include "sync.h"

namespace watcher {

class Watcher {
 public:
  Watcher(panex::Flocket flocket, locks::Shared<inbox::Inbox> inbox);
  // Runs on the calling thread; returns only with a pane-server failure.
  std::expected<void, panex::Error> run();

 private:
  panex::Flocket flocket_;
  locks::Shared<inbox::Inbox> inbox_;
};

}  // namespace watcher

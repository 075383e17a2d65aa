// The pane watcher: follows a pane server's events and fills the inbox.
// Only its entry points exist so far; `run` returns at once.
#pragma once

#include <expected>
#include <string>

#include "inbox.h"
#include "sync.h"

namespace watcher {

class Watcher {
 public:
  explicit Watcher(locks::Shared<inbox::Inbox> inbox);
  // Runs on the calling thread; returns only with a pane-server failure.
  std::expected<void, std::string> run();

 private:
  locks::Shared<inbox::Inbox> inbox_;
};

}  // namespace watcher

// Starting a pane-server child that outlives the call (the own instance's
// server): started under the shared spawn lock, in a process group of its
// own, with all three standard streams on the null device.
#pragma once

#include <sys/types.h>

#include <expected>
#include <optional>
#include <string>

#include "panex/error.h"
#include "process.h"

namespace panex {

class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  pid_t pid() const { return pid_; }
  // The exit as the system describes it ("exit status: 1") once it ended.
  std::optional<std::string> try_wait();
  // Kills its process group and collects it; failures are ignored.
  void kill_and_wait();
  // Collects its exit on a thread of its own, so it never lingers.
  void reap_in_background();

 private:
  pid_t pid_;
};

// The command's program, arguments and environment; its time limit and
// folder are not used.
std::expected<Child, Error> spawn(const process::Command& command);

}  // namespace panex

// A handle on one pane-server session and the one routine that runs a
// pane-server verb for it. Every run is bounded: a hung pane server costs
// the waiting thread a time limit, never the thread itself.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "panex/error.h"
#include "process/process.h"

namespace panex {

struct Flocket {
  std::optional<std::string> session_name;  // none: the person's default session
  std::optional<std::filesystem::path> config_path;
  bool outside = false;  // agents outside any pane server: every verb refused
  // The environment its verbs and server run in, which must outlive it;
  // ours when none.
  const env::Env* env = nullptr;

  const env::Env& environment() const { return env != nullptr ? *env : env::process(); }

  // "panex" from the environment's search path, "--session <name>" for a named session,
  // and PANEX_CONFIG_PATH for the child when there is a config path.
  process::Command command() const;

  // Runs the verb; gives standard output (invalid UTF-8 replaced) on a
  // zero exit, else the error read from standard error.
  std::expected<std::string, Error> run(const std::vector<std::string>& args) const;

  // The session's socket file (it need not exist); none for the outside
  // flocket and when neither XDG_CONFIG_HOME nor HOME gives a base folder.
  std::optional<std::filesystem::path> socket_path() const { return socket_path(environment()); }
  std::optional<std::filesystem::path> socket_path(const env::Env& env) const;
};

// How long a verb may take: the pane server's own "--timeout" (in ms, when
// the verb's fixed arguments give one) plus half a minute of slack.
std::chrono::milliseconds time_limit(const std::vector<std::string>& args);

// Runs a prepared command to its end with an empty standard input. A child
// still running at the command's time limit is killed with its process
// group and reported as a failure.
std::expected<process::Output, Error> output(const process::Command& command);

// Starts a prepared command without waiting for it (under the shared spawn
// lock, in a process group of its own).
std::expected<process::Child, Error> spawn(const process::Command& command, process::Streams streams);

}  // namespace panex

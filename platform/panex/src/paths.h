// Where a session's socket and the configuration file live: the panex folder
// under $XDG_CONFIG_HOME (or ~/.config), sessions/<name>/ for named sessions.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/env/env.h"
#include "error.h"

namespace panex::paths {

// Letters, digits, "-", "_" and "." (not first), at most 64 bytes: a name
// that stays one folder below sessions/.
bool valid_session(std::string_view name);

// The folder holding the session's socket.
std::expected<std::string, Error> session_dir(const std::optional<std::string>& session,
                                              const env::Env& env = env::process());

// session_dir() + "/panex.sock".
std::expected<std::string, Error> socket_path(const std::optional<std::string>& session,
                                              const env::Env& env = env::process());

// $PANEX_CONFIG_PATH when set and not empty, else config.toml in the panex
// folder; `explicit_path` tells which.
struct ConfigPath {
  std::string path;
  bool explicit_path = false;
};
std::expected<ConfigPath, Error> config_path();

// mkdir -p with mode 0700 for every folder it creates.
std::expected<void, Error> make_dirs(const std::string& dir);

}  // namespace panex::paths

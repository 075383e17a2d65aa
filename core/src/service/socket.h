// Where the app socket lives and whether a service already answers there.
#pragma once

#include <expected>
#include <string>

#include "process/process.h"

namespace service {

// $VORN_SOCKET when set and not empty; else wendle{suffix}.sock in the
// user's private temporary folder.
std::string socket_path();

// True when a connection to the socket path succeeds.
bool already_running();

// Creates the listening socket at `path`: mode 0600 from the start, made
// while the spawn lock is held exclusively. A stale socket file there is
// replaced; anything else at the path is left and the bind fails.
std::expected<process::Fd, std::string> bind_socket(const std::string& path);

// True when the peer of a connected socket runs as our own user.
bool same_user(int connection);

}  // namespace service

// Where the app socket lives and whether a service already answers there.
#pragma once

#include <expected>
#include <string>

#include "base/env/env.h"
#include "process/process.h"

namespace service {

// $VORN_SOCKET when set and not empty; else wendle{suffix}.sock in the
// user's private temporary folder, or why that folder is refused.
std::expected<std::string, std::string> socket_path(const env::Env& env = env::process());

// True when a connection to the socket path succeeds.
bool already_running();

}  // namespace service

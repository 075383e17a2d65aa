// Where the service's sockets live, one rule for the service that listens
// and the app's core client that connects: the path given by the
// environment when it is not empty, else `<name>.sock` in the user's
// private temporary folder (common/private_dir.h). When that folder can't
// be had the path is refused with the folder and what is wrong, so nobody
// listens in a folder another user could reach.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/env/env.h"

namespace socket_path {

// `given` (such as $VORN_SOCKET) when not empty; else `name` + ".sock" in
// the private folder, or the sentence saying why that folder is refused.
std::expected<std::string, std::string> in_private_dir(std::string_view given, std::string_view name,
                                                       const env::Env& env = env::process());

// The service's app socket: $VORN_SOCKET (made valid UTF-8), else
// wendle{profile suffix}.sock in the private folder.
std::expected<std::string, std::string> app(const env::Env& env = env::process());

}  // namespace socket_path

// The orderly end of `serve` (standard input closed, SIGTERM, SIGINT):
// tell the cloud side, remove the socket files this process made, and
// exit 0 without running static destructors under live threads.
#pragma once

#include <string>

namespace service {

// Notes a socket file that this process bound, for removal at the end.
// Files it never bound (another service's, say) are left alone.
void own_socket_file(std::string path);

[[noreturn]] void quit();

}  // namespace service

// Serving the app socket (`Service::listen` and `Service::serve`) and the
// orderly end of `serve` (standard input closed, SIGTERM, SIGINT): run the
// steps noted for the end (telling the cloud side), remove the socket files
// this process made, and exit 0 without running static destructors under
// live threads.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace service {

// SIGTERM, SIGINT, SIGHUP and SIGQUIT end the service as the end of
// standard input does (`quit`), so the socket files never outlive it.
// Called first, before any other thread starts: threads inherit the
// blocked signals. A failure says what went wrong.
std::optional<std::string> catch_signals();

// Notes a socket file that this process bound, for removal at the end.
// Files it never bound (another service's, say) are left alone.
void own_socket_file(std::string path);

// Notes a step to run at the end, before the socket files go.
void at_quit(std::function<void()> step);

[[noreturn]] void quit();

}  // namespace service

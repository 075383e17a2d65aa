/*
 * Finds the app socket's path and tests for a running service by trying to connect to it.
 */
#include "service/socket.h"

#include "common/socket_path.h"
#include "sockets/sockets.h"

namespace service {

std::expected<std::string, std::string> socket_path(const env::Env& env) { return socket_path::app(env); }

bool already_running() {
  auto path = socket_path();
  // A path that can't be worked out counts as no service answering.
  return path && sockets::connect_to(*path).has_value();
}

}  // namespace service

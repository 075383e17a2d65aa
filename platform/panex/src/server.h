// The server of one session: the Unix socket with its newline-delimited JSON
// requests, the event stream, and the loop that also drives every pane's
// terminal. One thread does it all; nothing a client or a program does can
// make it wait.
#pragma once

#include <expected>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "error.h"
#include "registry.h"

namespace panex {

// One request line as the server reads it.
struct Request {
  nlohmann::json id;
  std::string method;
  nlohmann::json params;  // an object unless given otherwise
};
// The line's request, or the id (null when none can be read) and the
// refusal it gets.
std::expected<Request, std::pair<nlohmann::json, Error>> read_request(const std::string& line);

// Binds the socket (mode 0600 in a 0700 folder), serves until told to stop
// or signalled, then ends the panes' programs and removes the socket.
// Refuses when another server already answers on the socket.
std::expected<void, Error> serve(Settings settings);

}  // namespace panex

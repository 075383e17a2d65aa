// One exchange with a running server: connect, write a request line, read
// the reply line.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "error.h"

namespace panex::client {

// The reply envelope as sent. `timeout_ms` bounds the wait for the reply;
// a server that doesn't answer in time is an "io" error.
std::expected<nlohmann::json, Error> exchange(const std::string& socket_path, const nlohmann::json& request,
                                              std::optional<int64_t> timeout_ms);

}  // namespace panex::client

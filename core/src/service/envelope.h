// The reply line: {"id", "result"} or {"error", "id"}, compact, keys in
// byte order, without its line feed.
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <string_view>

#include "failure/failure.h"

namespace service {

std::string envelope(std::string_view id, Outcome outcome);
// The same for a result already written as wire text.
std::string wire_envelope(std::string_view id, std::string_view result);

}  // namespace service

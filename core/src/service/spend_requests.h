// Not built yet: what the agents' model use cost today, and its limit.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "json/decode.h"
#include "service/method.h"
#include "service/request.h"

namespace service {

// The family's rows of the method table.
std::span<const Method> spend_methods();

}  // namespace service

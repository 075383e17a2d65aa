// Requests about setting up the service's own terminals: their state, and
// trying again after a failed start.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/json/decode.h"
#include "service/method.h"
#include "service/request.h"

namespace service {

// The family's rows of the method table.
std::span<const Method> setup_methods();

}  // namespace service

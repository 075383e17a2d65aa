// Not built yet: Claude Code's permission hook as the app installs and
// removes it.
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
std::span<const Method> hooks_methods();

}  // namespace service

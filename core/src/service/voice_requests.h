// The words a voice command may use: the file names the agents and tasks touched.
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
std::span<const Method> voice_methods();

}  // namespace service

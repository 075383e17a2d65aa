// "launch.dismiss": forgetting a failed launch of a new agent.
#pragma once

#include <span>

#include "service/method.h"

namespace service {

// The family's rows of the method table.
std::span<const Method> launch_methods();

}  // namespace service

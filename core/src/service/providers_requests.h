// "providers.status": whether the agents' command lines are installed and
// signed in.
#pragma once

#include <span>

#include "service/method.h"

namespace service {

// The family's rows of the method table.
std::span<const Method> providers_methods();

}  // namespace service

// "terminals.stop": stopping the pane server of the service's own
// terminals.
#pragma once

#include <span>

#include "service/method.h"

namespace service {

// The family's rows of the method table.
std::span<const Method> terminals_methods();

}  // namespace service

// "spend.today" and "spend.limit": today's token spend of the agents the
// inbox lists, and the daily limit. The ledger (spend/) does the work.
#pragma once

#include <span>

#include "service/method.h"

namespace service {

// The family's rows of the method table.
std::span<const Method> spend_methods();

}  // namespace service

// Not built yet: putting the agent's own reason into a rule explanation.
// Until it is, no explanation is changed.
#pragma once

#include <string_view>

#include "explain/explain.h"

namespace explain::rules {

// Whether it changed the explanation.
bool with_said(Explanation& explanation, std::string_view said);

}  // namespace explain::rules

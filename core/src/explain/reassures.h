// The reassurance filter: an agent's or the model's sentence that only tries
// to calm the person ("this is safe", "you can approve") is never shown as
// a reason.
#pragma once

#include <string_view>

namespace explain {

bool reassures(std::string_view text);

}  // namespace explain

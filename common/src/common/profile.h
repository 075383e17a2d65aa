// The profile suffix that keeps side-by-side copies of the service (and the
// app that talks to one) apart: sockets, folders, sessions, secret names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/env/env.h"

namespace profile {

// The profile name when `value` is 1 to 16 bytes of 0-9 and a-z, else none.
std::optional<std::string> valid(std::string_view value);

// "-" and $VORN_PROFILE when that is a valid profile name, else "".
std::string suffix(const env::Env& env = env::process());

}  // namespace profile

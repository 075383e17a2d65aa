// The folders the agents keep their own files under, as the environment
// names them: the home folder their defaults sit in, and Grok's home, which
// both its session files and its own bin folder are found in. Pure reads of
// the environment given; any thread may call them.
#pragma once

#include <filesystem>
#include <optional>

#include "base/env/env.h"

namespace agent_homes {

// `HOME`, else `USERPROFILE`; none without either.
std::optional<std::filesystem::path> home(const ::env::Env& env = ::env::process());
// `GROK_HOME` when set and not empty, else ".grok" in `home`; none without.
std::optional<std::filesystem::path> grok(const ::env::Env& env = ::env::process());

}  // namespace agent_homes

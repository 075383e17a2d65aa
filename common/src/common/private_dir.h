// The user's private temporary folder, where sockets live. The service and
// the app both call this, so they always meet in one place.
#pragma once

#include <expected>
#include <string>

#include "base/env/env.h"

namespace private_dir {

// $XDG_RUNTIME_DIR when it is a directory owned by us with mode 0700; else
// /tmp/wendle-<uid>, created 0700 when missing and refused when it is a
// link, not ours, or open to others.
std::expected<std::string, std::string> path(const env::Env& env = env::process());

// `dir` made ready as the fallback: created 0700 when missing, then refused
// with a sentence naming it and what is wrong unless it is a real folder
// (not a link), ours, with mode 0700.
std::expected<std::string, std::string> checked(const std::string& dir);

}  // namespace private_dir

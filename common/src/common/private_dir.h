// The user's private temporary folder, where sockets live. The service and
// the app both call this, so they always meet in one place.
#pragma once

#include <expected>
#include <string>

namespace private_dir {

// $XDG_RUNTIME_DIR when it is a directory owned by us with mode 0700; else
// /tmp/wendle-<uid>, created 0700 when missing and refused when it is a
// link, not ours, or open to others.
std::expected<std::string, std::string> path();

}  // namespace private_dir

// Claude Code's permission hook as the app sees it: whether it is in Claude
// Code's settings.json, putting it in and taking it out. Each replies
// {"installed", "path"} (path null without a home folder); a failed edit is
// "hook_failed" with its sentence.
#pragma once

#include <span>

#include "service/method.h"

namespace service {

// The family's rows of the method table.
std::span<const Method> hooks_methods();

}  // namespace service

// "notes.list": the person's notes, newest first, of one `topic` when it
// is a string.
#pragma once

#include <span>

#include "service/method.h"

namespace service {

// The family's rows of the method table.
std::span<const Method> notes_methods();

}  // namespace service

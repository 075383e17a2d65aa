// System notifications for entries that have waited too long. Only the
// interface exists so far: the app is never taken to post its own, and
// nothing is posted.
#pragma once

#include <vector>

#include "inbox.h"

namespace alert {

// Whether the app listed the inbox lately and so posts its own alerts.
inline bool app_is_posting() { return false; }

// Posts one notification for the entries on a thread of its own.
inline void post_in_background(std::vector<inbox::Entry>) {}

}  // namespace alert

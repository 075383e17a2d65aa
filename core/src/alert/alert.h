// Alerts for questions that waited too long. Only the interface exists so
// far: the app's word that it posts its notifications itself, which is
// not kept, so the app is never taken to post them, and nothing is posted.
#pragma once

#include <vector>

#include "inbox/inbox.h"

namespace alert {

// The app listed the inbox and posts its own notifications.
inline void app_posts() {}

// Whether the app listed the inbox lately and so posts its own alerts.
inline bool app_is_posting() { return false; }

// Posts one notification for the entries on a thread of its own.
inline void post_in_background(std::vector<inbox::Entry>) {}

}  // namespace alert

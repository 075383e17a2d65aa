// Posting the service's own notifications, for entries that waited too
// long while the app doesn't post them: one per entry, on at most one
// posting thread at a time, so the pane watcher never waits for it.
// State: the flag of the running posting thread (atomic, process-wide).
#pragma once

#include <functional>
#include <vector>

#include "alert/alert.h"
#include "inbox/inbox.h"

namespace alert {

// Posts one notification per entry on a thread of its own; the entries are
// dropped while an earlier batch is still being posted.
void post_in_background(std::vector<inbox::Entry> entries);

// Shows a notification: `notify-send` when it is on the path, else one log line.
void post(const Notification& notification);

// For tests: what shows a notification.
void use_poster(std::function<void(const Notification&)> poster);

}  // namespace alert

// Alerts for questions that waited too long: who posts them and what they
// say. The app posts them itself while it polls with `app_notifies`; when
// it has not said so for five seconds, the service does (`alert_post`).
//
// State: the moment the app last said it posts, process-wide, behind the
// "app posts lock".
#pragma once

#include <string>
#include <vector>

#include "base/clock/clock.h"
#include "inbox/inbox.h"

namespace alert {

struct Notification {
  std::string app;  // "Vorn"
  std::string title;
  std::string body;
  bool operator==(const Notification&) const = default;
};

// The notification for an entry's waiting question.
Notification notification_for(const inbox::Entry& entry);

// The app listed the inbox and posts its own notifications.
void app_posts();
// Whether the app said so less than five whole seconds ago.
bool app_is_posting();

// For tests: the clock of `app_posts`.
void use_clock(clocks::Clock& clock);

}  // namespace alert

// Alerts for questions that waited too long. So far only the app's word
// that it posts its notifications itself, which nothing reads yet.
#pragma once

namespace alert {

inline void app_posts() {}

}  // namespace alert

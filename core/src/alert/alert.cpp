/*
 * Words the alert for a waiting entry and tracks whether the app has lately said that it posts
 * alerts itself. app_posts stores the current time and app_is_posting measures its age, both by
 * the same replaceable clock.
 */
#include "alert/alert.h"

#include <fmt/format.h>

#include <atomic>
#include <optional>

#include "sync/sync.h"

namespace alert {
namespace {

std::atomic<clocks::Clock*> used_clock{&clocks::real()};

locks::Named<std::optional<clocks::Steady>>& app_posts_at() {
  static locks::Named<std::optional<clocks::Steady>> at{"app posts lock"};
  return at;
}

}  // namespace

// The body is the question's prompt, else its subject, else a general sentence.
Notification notification_for(const inbox::Entry& entry) {
  std::string body = "Waiting for an answer";
  if (entry.question) {
    if (entry.question->prompt)
      body = *entry.question->prompt;
    else if (entry.question->subject)
      body = *entry.question->subject;
  }
  return {"Vorn", fmt::format("{} is waiting for you", entry.target), body};
}

void app_posts() {
  auto now = used_clock.load()->now();
  *app_posts_at().lock() = now;
}

bool app_is_posting() {
  auto now = used_clock.load()->now();
  auto at = *app_posts_at().lock();
  // Whole seconds are cut, not rounded: 4.9 seconds count as 4 and still pass, 5.0 do not. Before
  // the first app_posts the answer is false.
  return at && std::chrono::duration_cast<std::chrono::seconds>(now - *at).count() < 5;
}

void use_clock(clocks::Clock& clock) { used_clock = &clock; }

}  // namespace alert

/*
 * Turns entries into notifications on the caller's thread, then shows them one after another on a
 * background thread. An atomic flag, taken before the thread starts and released when it finishes,
 * keeps batches from overlapping.
 */
#include "alert_post/alert_post.h"

#include <atomic>
#include <cstdio>

#include "process/process.h"
#include "sync/sync.h"
#include "threads/threads.h"

namespace alert {
namespace {

std::atomic<bool> posting{false};

locks::Named<std::function<void(const Notification&)>>& poster() {
  static locks::Named<std::function<void(const Notification&)>> shows{"alert poster", post};
  return shows;
}

}  // namespace

void post_in_background(std::vector<inbox::Entry> entries) {
  // The empty test comes first, so an empty batch doesn't take the flag.
  if (entries.empty() || posting.exchange(true)) return;
  // Copied, so the lock isn't held while notifications are shown.
  auto shows = *poster().lock();
  std::vector<Notification> notes;
  for (const auto& entry : entries) notes.push_back(notification_for(entry));
  bool started = threads::try_spawn([notes = std::move(notes), shows] {
    for (const auto& note : notes) shows(note);
    posting = false;
  });
  // Without a thread nothing else would clear the flag, and later batches would all be dropped.
  if (!started) posting = false;
}

void post(const Notification& notification) {
  // The "--" ends the options, so a title starting with a dash is shown as text.
  auto sent = process::run({.program = "notify-send",
                            .args = {"--app-name=" + notification.app, "--", notification.title, notification.body},
                            .timeout = std::chrono::seconds(10)});
  if (sent && sent->success()) return;
  std::fprintf(stderr, "alert: %s: %s\n", notification.title.c_str(), notification.body.c_str());
}

void use_poster(std::function<void(const Notification&)> shows) { *poster().lock() = std::move(shows); }

}  // namespace alert

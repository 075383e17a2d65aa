/*
 * Publishes each refresh result by swapping a shared pointer under one mutex, so readers keep an
 * unchanging snapshot, while a due flag and a condition variable carry refresh requests to the
 * waiting keeper.
 */
#include "parts/kept.h"

namespace parts {

std::shared_ptr<const Found> Kept::found() {
  std::lock_guard hold(mutex_);
  return found_;
}

void Kept::replace(Found fresh) {
  if (*found() == fresh) return;
  auto shared = std::make_shared<const Found>(std::move(fresh));
  std::lock_guard hold(mutex_);
  // `shared` is declared before `hold`, so the replaced findings are let go after the mutex is
  // unlocked.
  found_.swap(shared);
}

std::shared_ptr<const Settled> Kept::settled() {
  std::lock_guard hold(mutex_);
  return settled_;
}

void Kept::keep_settled(std::shared_ptr<const Settled> made) {
  std::lock_guard hold(mutex_);
  settled_.swap(made);
}

bool Kept::nudge() {
  {
    std::lock_guard hold(mutex_);
    if (!kept_) return false;
    due_ = true;
  }
  nudged_.notify_one();
  return true;
}

void Kept::keep() {
  std::lock_guard hold(mutex_);
  kept_ = true;
}

void Kept::wait_for_nudge() {
  std::unique_lock hold(mutex_);
  // A nudge sent before the wait still counts, and several merge into one wake-up.
  nudged_.wait(hold, [&] { return due_; });
  due_ = false;
}

const Facts& facts_of(const Found& found, const inbox::Entry& entry) {
  static const Facts none;
  auto it = found.facts.find(PaneKey(entry.origin, entry.pane_id));
  return it == found.facts.end() ? none : it->second;
}

}  // namespace parts

// The pass that the allowance loop runs every 150 ms: it answers each
// question that a standing allowance covers, through the checked answer
// (a fresh read of the screen before any key), and leaves a question to
// the person once its answer failed or did not take effect.
#include <fmt/format.h>

#include <cstdio>

#include "service/service.h"

namespace service {

void Service::answer_allowed() {
  const auto due = inbox_->with([](inbox::Inbox& in) { return in.due_allowed(); });
  for (const auto& d : due) {
    auto answered = answer_checked(d.target, d.question, d.key, d.same);
    if (!answered)
      fmt::print(stderr, "allow: left {}'s request to the user ({}): {}\n", d.target, answered.error().code,
                 answered.error().message);
    inbox_->with([&](inbox::Inbox& in) {
      if (answered) return in.note_allowed(d, answered->gone);
      if (inbox::Entry* entry = in.find_mut(d.target)) entry->paused = d.same;
    });
  }
}

}  // namespace service

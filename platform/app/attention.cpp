#include "attention.h"

#include "base/utf8/utf8.h"
#include "vornkit/sounds/quiet_hours.h"

#include <fmt/format.h>

namespace VornApp {

namespace {

std::string word(const VornKit::IslandState& state) {
  using S = VornKit::IslandState;
  if (const auto* needs = std::get_if<S::NeedsYou>(&state.shown))
    return fmt::format("{} needs you ({})", needs->name, needs->count);
  if (const auto* waits = std::get_if<S::WaitingReply>(&state.shown))
    return fmt::format("{} waits for a reply ({})", waits->name, waits->count);
  if (const auto* done = std::get_if<S::Finished>(&state.shown)) return done->name + " finished";
  const char* plain[] = {"idle", "sending", "inbox", "lip", "listening", "away"};
  if (const auto* other = std::get_if<S::Plain>(&state.shown)) return plain[static_cast<int>(*other)];
  return "open";
}

}  // namespace

Attention::Seen Attention::after(const VornKit::AppModel& model) {
  auto rows = model.inboxModel().rows();
  auto now = std::chrono::system_clock::now();
  auto notices = finished.notices(rows, model.tasksModel().tasks.get());
  std::optional<VornKit::FinishedNotice> notice;
  if (!notices.empty()) notice = notices.front();
  std::vector<VornKit::VornSound> due;
  if (questions.arrived(rows)) due.push_back(VornKit::VornSound::needsYou);
  if (notice) due.push_back(VornKit::VornSound::done);
  auto hours = VornKit::QuietHours::chosen(VornShared::UserDefaults::standard());
  auto sound = gate.choose(due, now, {.quiet = hours.now(now, VornKit::Calendar::current())});
  auto state = VornKit::Island::state(model.inboxModel(), {}, notice, false, std::nullopt);
  Seen seen;
  seen.island = utf8::without_controls(
      fmt::format("island: {} · {}", word(state), VornKit::Island::lipLine(rows, std::nullopt, now)));
  if (notice) seen.finished = utf8::without_controls(notice->line());
  if (sound) seen.sound = fmt::format("♪ {}", VornKit::rawValue(*sound));
  return seen;
}

}  // namespace VornApp

/*
 * Turns what the model holds after a poll into one island line, at most one finished notice and at
 * most one sound, and gives that line again between polls. after() has to run first: it passes the
 * rows to the question and finished watches, lets the gate choose a sound and keeps the line,
 * without its quiet-hours note, in islandState_. island() then adds a newly worked out note to the
 * kept line. Both read the preferences on each call, so a changed setting counts from the next
 * one.
 */
#include "attention.h"

#include "base/utf8/utf8.h"
#include "vornkit/sounds/quiet_hours.h"
#include "vornshared/words/localized.h"

#include <fmt/format.h>

namespace VornApp {

namespace {

using VornShared::L;

// The island's line: its state and the lip's line. Whole lines are looked
// up, so that each state is read in its place ("open" is where the island
// stands, not what to do).
std::string islandLine(const VornKit::IslandState& state, const std::string& lip) {
  using S = VornKit::IslandState;
  // The island names the first; the count is of every one.
  if (const auto* needs = std::get_if<S::NeedsYou>(&state.shown))
    return needs->count > 1 ? L("island: %@ and %lld more need you · %@", {needs->name, needs->count - 1, lip})
                            : L("island: %@ needs you · %@", {needs->name, lip});
  // The named agent is part of the count, so a count of 3 reads as the name "and 2 more".
  if (const auto* waits = std::get_if<S::WaitingReply>(&state.shown))
    return waits->count > 1 ? L("island: %@ and %lld more wait for a reply · %@", {waits->name, waits->count - 1, lip})
                            : L("island: %@ waits for a reply · %@", {waits->name, lip});
  if (const auto* done = std::get_if<S::Finished>(&state.shown)) {
    // A passing notice is built just to share its wording of the changes; when it has none to
    // give, the line goes without the brackets.
    auto changes = VornKit::FinishedNotice{done->name, done->changed}.shortChanges();
    return changes ? L("island: %@ finished (%@) · %@", {done->name, *changes, lip})
                   : L("island: %@ finished · %@", {done->name, lip});
  }
  if (const auto* plain = std::get_if<S::Plain>(&state.shown)) {
    switch (*plain) {
      case S::Plain::idle:
        return L("island: idle · %@", {lip});
      case S::Plain::sending:
        return L("island: sending · %@", {lip});
      case S::Plain::inbox:
        return L("island: inbox · %@", {lip});
      case S::Plain::lip:
        return L("island: lip · %@", {lip});
      case S::Plain::listening:
        return L("island: listening · %@", {lip});
      case S::Plain::away:
        return L("island: away · %@", {lip});
    }
  }
  // Reached by a state that none of the tests above matched. A new kind of state would also read
  // as open until it gets a branch of its own.
  return L("island: open · %@", {lip});
}

// While quiet hours hold notices back, what the island adds to its line.
std::string quietNote(const VornKit::QuietHours& hours, VornKit::QuietHours::Now now, const VornKit::AppModel& model) {
  // Empty outside quiet hours, so callers can append the result without testing first.
  if (now == VornKit::QuietHours::Now::open) return "";
  const auto until = quietClock(hours.end, model);
  return " · " + (VornKit::approvals(now)
                      ? L("Quiet hours until %@: notices and sounds are held, but questions get through.", {until})
                      : L("Quiet hours until %@: notices and sounds are held.", {until}));
}

}  // namespace

std::string quietClock(int minutes, const VornKit::AppModel& model) {
  const auto& calendar = model.calendar();
  return VornKit::ChatLayout::timeOfDay(VornKit::QuietHours::date(minutes, calendar, model.clock()->wall()), calendar);
}

VornKit::SoundMode chosenSoundMode(const VornShared::UserDefaults& defaults) {
  auto stored = defaults.object(kSoundModeKey);
  // A missing value, one that isn't a string and a string that names no mode all end as no mode,
  // and so as every sound.
  auto mode = stored && stored->is_string() ? VornKit::soundMode(stored->get<std::string>()) : std::nullopt;
  return mode.value_or(VornKit::SoundMode::all);
}

bool speaksFinished(const VornShared::UserDefaults& defaults) {
  auto stored = defaults.object(kSpeakFinishedKey);
  return stored && stored->is_boolean() && stored->get<bool>();
}

// The watches, the gate and the kept line carry over from one call to the next, so one Attention
// has to serve successive polls.
Attention::Seen Attention::after(const VornKit::AppModel& model) {
  auto rows = model.inboxModel().rows();
  const auto now = model.clock()->wall();
  // Several agents may finish in one poll, but only the first notice is shown, spoken and given a
  // sound.
  auto notices = finished.notices(rows, model.tasksModel().tasks.get());
  std::optional<VornKit::FinishedNotice> notice;
  if (!notices.empty()) notice = notices.front();
  // Holds at most two sounds, the question's before the finished one; the gate picks one of them
  // or none.
  std::vector<VornKit::VornSound> due;
  if (questions.arrived(rows)) due.push_back(VornKit::VornSound::needsYou);
  if (notice) due.push_back(VornKit::VornSound::done);
  const auto& defaults = model.defaults();
  auto hours = VornKit::QuietHours::chosen(defaults);
  // Set before choose(), as the gate starts out with every sound on; the speech test below reads
  // the same mode.
  gate.mode = chosenSoundMode(defaults);
  // Quiet hours are judged once here, so that the sound, the island's note and the speech of one
  // poll agree.
  const VornKit::SoundSilence silence{.quiet = hours.now(now, model.calendar())};
  auto sound = gate.choose(due, now, silence);
  auto state = VornKit::Island::state(model.inboxModel(), {}, notice, false, std::nullopt);
  Seen seen;
  // Kept without the quiet-hours note, which depends on the time and is added anew at each
  // reading.
  islandState_ = utf8::without_controls(islandLine(state, VornKit::Island::lipLine(rows, std::nullopt, now)));
  seen.island = *islandState_ + quietNote(hours, silence.quiet, model);
  if (notice) seen.finished = utf8::without_controls(notice->line());
  // Speech has its own test: it doesn't ask whether the gate let the finished sound through.
  if (notice && VornKit::FinishedNotice::speaks(speaksFinished(defaults), gate.mode, silence, false))
    model.announce.get()(utf8::without_controls(notice->spoken()));
  // The stand-in plays a sound by its name, with the file the Mac would play.
  if (sound) seen.sound = fmt::format("♪ {} ({})", VornKit::name(*sound), VornKit::rawValue(*sound));
  return seen;
}

std::optional<std::string> Attention::island(const VornKit::AppModel& model) const {
  if (!islandState_) return std::nullopt;
  const auto hours = VornKit::QuietHours::chosen(model.defaults());
  return *islandState_ + quietNote(hours, hours.now(model.clock()->wall(), model.calendar()), model);
}

}  // namespace VornApp

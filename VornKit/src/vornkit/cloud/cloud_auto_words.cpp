/*
 * Builds the sentences about agents that move to the cloud machine: labels, the text for one
 * agent's mark, notices and the hours left. Fixed sentences go through `L` with their values in
 * placeholder order, while messages that arrive with a mark or notice go through `CoreWords::say`.
 * `detail` and `row` both choose by the mark's state, one for a full sentence and one for a short
 * line, and both use `ago` for the age of the last upload. Nothing here keeps state; the current
 * time is passed in.
 */
#include "vornkit/cloud/cloud_auto_words.h"

#include "vornkit/cloud/cloud_words.h"
#include "vornshared/words/formats.h"
#include "vornshared/words/localized.h"
#include "vornshared/words/words.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>

namespace VornKit::CloudAutoWords {

using VornShared::L;
using MarkState = VornShared::EntryMark::State;

namespace {

// The largest unit that fits the span, as the abbreviated relative phrase
// of the shown language ("5 min. ago", "il y a 5 min").
std::string relativePhrase(std::int64_t seconds) {
  // One row of the table: `length` is the unit in seconds, and `below` is the first span that is
  // too long for it.
  struct Unit {
    std::int64_t below;  // spans shorter than this use it
    std::int64_t length;
    URelativeDateTimeUnit unit;
  };
  constexpr std::int64_t day = 86400;
  // Ordered from short to long, as the search below needs. 3599 seconds gives 59 minutes, 3600
  // gives 1 hour. Months count as 30 days and years as 365, so 364 days reads as 12 months.
  constexpr Unit units[] = {{3600, 60, UDAT_REL_UNIT_MINUTE},           {day, 3600, UDAT_REL_UNIT_HOUR},
                            {7 * day, day, UDAT_REL_UNIT_DAY},          {30 * day, 7 * day, UDAT_REL_UNIT_WEEK},
                            {365 * day, 30 * day, UDAT_REL_UNIT_MONTH}, {INT64_MAX, 365 * day, UDAT_REL_UNIT_YEAR}};
  // The last row is never stepped past, even for a span of INT64_MAX, which isn't below that row's
  // own bound.
  const Unit* chosen = units;
  while (chosen + 1 != std::end(units) && seconds >= chosen->below) ++chosen;
  // ICU calls do nothing once the status holds a failure, so one check at the end covers both; on
  // failure the phrase is empty.
  UErrorCode status = U_ZERO_ERROR;
  icu::RelativeDateTimeFormatter formatter(icu::Locale(VornShared::Formats::locale().c_str()), nullptr,
                                           UDAT_STYLE_SHORT, UDISPCTX_CAPITALIZATION_NONE, status);
  icu::UnicodeString out;
  // Negative means in the past. The whole-number division rounds down, so 7199 seconds is 1 hour
  // ago. The numeric form keeps the number, where the other one may say "yesterday".
  formatter.formatNumeric(-static_cast<double>(seconds / chosen->length), chosen->unit, out, status);
  std::string text;
  if (U_SUCCESS(status)) out.toUTF8String(text);
  return text;
}

std::string placedOnCloud(const CloudAgentMark& mark, VornShared::Date now) {
  // Comes before the freshness check: when the latest changes were too big to go up, an "up to
  // date" line would mislead even if an older upload has a time.
  if (mark.changes && mark.changes->error == "too_big")
    return VornShared::CoreWords::say("Its latest changes are over 1 GB: Di duver would start from older ones.");
  auto fresh = mark.freshAt();
  if (!fresh) return L("%@ is on Di duver. Its changes go up every 10 minutes while it works.", {mark.place()});
  return L("%@ is on Di duver, up to date %@. Its changes go up every 10 minutes while it works.",
           {mark.place(), ago(*fresh, now)});
}

}  // namespace

std::string leavingNow() { return L("Sending the latest changes to Di duver, then moving\u2026"); }
std::string keepGoing() { return L("Keep going on Di duver when this Mac is off"); }
std::string leaveButton() { return L("I'm leaving"); }
std::string moveOne() { return L("Move to Di duver"); }
std::string movedState() { return L("Moved to Di duver"); }
std::string movedHere() { return L("On Di duver now. Its copy here is stopped until you bring it back."); }
std::string movingHere() { return L("Moving to Di duver. Its copy here is stopped."); }
std::string settingsTitle() { return L("When this Mac is off"); }
std::string settingsRule() {
  return L(
      "Marked agents that are working or waiting on you carry on on Di duver when this Mac sleeps, shuts down "
      "or is gone for 5 minutes. Each move runs at most 6 hours. While one waits on your answer, Di duver "
      "sleeps, and your answer wakes it.");
}
std::string noneMarked() { return L("No agent is marked. Mark one on its page, or in its \u22ef menu."); }
std::string over() {
  return L("Di duver has used its 300 hours this month, so nothing moves by itself. \"I'm leaving\" still works.");
}

std::string marked(const std::string& name) {
  return L("%@ keeps going on Di duver when this Mac is off. Its project goes there once.", {name});
}

std::string unmarked(const std::string& name) { return L("%@ stays on this Mac when it's off.", {name}); }

std::string left(std::int64_t count, const std::optional<std::string>& name) {
  if (count == 0) return L("Nothing moved: no marked agent is working or waiting on you.");
  // The nameless case is settled first, so the next line can read `*name`. For other counts the
  // name is ignored.
  if (count == 1 && !name) return L("Moving 1 agent to Di duver. Its copy here stopped.");
  if (count == 1) return L("Moving %@ to Di duver. Its copy here stopped.", {*name});
  return L("Moving %lld agents to Di duver. Their copies here stopped.", {count});
}

std::string leaving(std::int64_t count) {
  if (count == 1) return L("Moves 1 marked agent to Di duver now.");
  if (count == 0) return L("No marked agent is working or waiting on you.");
  return L("Moves %lld marked agents to Di duver now.", {count});
}

std::string detail(const std::optional<CloudAgentMark>& mark, CloudAway::Gate gate, VornShared::Date now) {
  if (!mark) return L("If it's working or waiting on you when this Mac goes off, it carries on on Di duver.");
  // Used-up hours outrank the mark's state, so a marked agent shows this line whatever it is
  // doing; an unmarked one has already been answered above.
  if (gate == CloudAway::Gate::over) return over();
  switch (mark->state) {
    case MarkState::moving:
    case MarkState::moved:
      return movedHere();
    case MarkState::sending:
      return L("Sending %@ to Di duver, once. After that only its changes go up, every 10 minutes while it works.",
               {mark->place()});
    case MarkState::ready:
      return placedOnCloud(*mark, now);
    case MarkState::failed:
      // The reason, when there is one, is put into words first and then placed inside the sentence
      // as its second value.
      if (mark->message)
        return L("%@ didn't reach Di duver: %@", {mark->place(), VornShared::CoreWords::say(*mark->message)});
      return L("%@ didn't reach Di duver. Turn this on again to try again.", {mark->place()});
  }
  // Reached only by a value outside the named states. With no default case, the compiler can warn
  // when a new state isn't handled.
  return {};
}

std::string notice(const CloudAutoNotice& notice) {
  // A message that came with the notice wins over the sentence for its kind; an empty one counts
  // as none.
  if (notice.message && !notice.message->empty()) return VornShared::CoreWords::say(*notice.message);
  auto name = notice.name ? *notice.name : L("An agent");
  switch (notice.kind) {
    case CloudAutoNotice::Kind::moved:
      return L("%@ moved to Di duver.", {name});
    case CloudAutoNotice::Kind::notMoved:
      return L("%@ stayed on this Mac: it couldn't start on Di duver.", {name});
    case CloudAutoNotice::Kind::capped:
      return L("%@ stopped after 6 hours on Di duver.", {name});
    case CloudAutoNotice::Kind::broughtBack:
      return L("%@ is back on this Mac.", {name});
    // About the month's hours and not about one agent, so the name is left out.
    case CloudAutoNotice::Kind::overHours:
      return over();
  }
  return {};
}

std::string hoursLeft(const CloudHours& hours) {
  // Rounds down and stops at zero: 12.3 used of 300 leaves 287, 299.5 used leaves 0, and 310 used
  // also leaves 0, not -10.
  auto left = std::max<std::int64_t>(0, CloudWords::whole(std::floor(hours.limit - hours.used)));
  return L("%lld of %lld hours left this month", {left, CloudWords::whole(std::trunc(hours.limit))});
}

std::string row(const CloudAgentMark& mark, VornShared::Date now) {
  auto place = mark.place();
  switch (mark.state) {
    case MarkState::sending:
      return L("%@ \u00b7 going to Di duver\u2026", {place});
    case MarkState::ready:
      // Without a time for the last upload the row is just the place, with no claim about how
      // fresh it is.
      if (auto fresh = mark.freshAt()) return L("%@ \u00b7 up to date %@", {place, ago(*fresh, now)});
      return place;
    case MarkState::failed:
      return L("%@ \u00b7 didn't reach Di duver", {place});
    case MarkState::moving:
      return L("%@ \u00b7 moving to Di duver\u2026", {place});
    case MarkState::moved:
      return place + " \u00b7 " + movedState();
  }
  return place;
}

// `at` is in seconds since 1970, like the count taken from `now`. With `now` at 1000 and `at` at
// 700 the span is 300, which reads as 5 minutes.
std::string ago(std::int64_t at, VornShared::Date now) {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  // The moment is the service's number: a span beyond 64 bits saturates.
  std::int64_t span = 0;
  // The subtraction can only overflow when the two signs differ: a negative `at` makes the span
  // too large, a positive one too small. The sign of `at` therefore picks the end to stop at.
  if (__builtin_sub_overflow(static_cast<std::int64_t>(seconds), at, &span)) span = at < 0 ? INT64_MAX : INT64_MIN;
  // Also takes in moments ahead of this Mac's clock, whose span is negative. `relativePhrase` so
  // gets at least 60 seconds and never says 0 minutes.
  if (span < 60) return L("just now");
  return relativePhrase(span);
}

}  // namespace VornKit::CloudAutoWords

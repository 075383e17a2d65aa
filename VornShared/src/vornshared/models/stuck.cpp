/*
 * Words the reason an agent seems stuck and describes its permission mode. line decides whether a
 * stuck text is due and leaves the wording to english, while tag and note look their texts up
 * through L.
 */
#include "vornshared/models/stuck.h"

#include "vornshared/models/entry.h"
#include "vornshared/words/localized.h"

#include <fmt/format.h>

#include <algorithm>

namespace VornShared {

namespace StuckWords {

std::string english(const Stuck& stuck, Date at) {
  switch (stuck.why) {
    case Stuck::Why::sameError:
      // A missing count or one below 2 reads as 2, so the text always speaks of a repeat.
      return fmt::format("Stuck: same error {} times", std::max<std::int64_t>(stuck.count.value_or(2), 2));
    case Stuck::Why::noProgress: {
      // Shown when the start of the standstill isn't known.
      std::int64_t minutes = 10;
      if (stuck.since) {
        double seconds = std::chrono::duration<double>(at - *stuck.since).count();
        // Whole minutes, cut off: 150 seconds give 2. The floor of 1 also covers a start later
        // than `at`.
        minutes = std::max<std::int64_t>(static_cast<std::int64_t>(seconds / 60), 1);
      }
      return fmt::format("No progress for {} min", minutes);
    }
    case Stuck::Why::longRun:
      break;
  }
  return "Running longer than usual";
}

std::optional<std::string> line(const Entry& entry, Date at) {
  // The test of entry.stuck also guards the dereference below.
  if (entry.reported != AgentState::working || entry.needsYou || !entry.stuck) return std::nullopt;
  return english(*entry.stuck, at);
}

std::string tag(AsksRarely mode) {
  switch (mode) {
    case AsksRarely::bypass:
      return L("Bypass permissions");
    case AsksRarely::acceptEdits:
      return L("Accept edits");
    case AsksRarely::auto_:
      break;
  }
  return L("Auto mode");
}

std::string note(AsksRarely mode) {
  switch (mode) {
    case AsksRarely::bypass:
      return L("Bypass permissions: Claude Code acts without asking, so only its own questions will reach Vorn.");
    case AsksRarely::acceptEdits:
      return L("Accept edits: Claude Code edits files without asking, so fewer questions will reach Vorn.");
    case AsksRarely::auto_:
      break;
  }
  return L("Auto mode: Claude Code decides most permissions itself, so few questions will reach Vorn.");
}

}  // namespace StuckWords
}  // namespace VornShared

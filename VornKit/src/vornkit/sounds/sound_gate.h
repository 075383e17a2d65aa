// Which one sound plays now: the person's sound mode, what silences alert
// sounds (focus, screen sharing, interface sounds off, quiet hours), the
// most important candidate, and no repeat within two seconds. And the watch
// that notices a newly arrived question, the cue for the needs-you sound.
// Plain values, used on the main queue.
#pragma once

#include "vornkit/sounds/quiet_hours.h"
#include "vornkit/sounds/vorn_sound.h"
#include "vornshared/codable/date.h"
#include "vornshared/models/entry.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace VornKit {

enum class SoundMode { all, needsYou, off };

std::string_view rawValue(SoundMode mode);  // "all", "needs-you", "off"
std::optional<SoundMode> soundMode(std::string_view raw);

struct SoundSilence {
  bool focus = false;
  bool sharing = false;
  bool interfaceSoundsOff = false;
  QuietHours::Now quiet = QuietHours::Now::open;

  // Quiet hours don't count here.
  bool isSilent() const { return focus || sharing || interfaceSoundsOff; }
  // needsYou unless nothing gets through; done and pop only when open; the rest always.
  bool quietLets(VornSound sound) const;
  bool operator==(const SoundSilence&) const = default;
};

class SoundGate {
 public:
  static constexpr double window = 2;  // seconds

  struct Played {
    VornSound sound;
    VornShared::Date at;
    bool operator==(const Played&) const = default;
  };

  SoundGate(SoundMode mode, bool pop) : mode(mode), pop(pop) {}

  // The one sound to play now, recorded as played; none when nothing may.
  std::optional<VornSound> choose(const std::vector<VornSound>& candidates, VornShared::Date now,
                                  const SoundSilence& silence);
  const std::vector<Played>& played() const { return played_; }

  SoundMode mode;
  bool pop;  // the lip's sound is wanted

 private:
  std::vector<Played> played_;  // oldest first, none older than the window
};

struct QuestionWatch {
  std::map<std::string, VornShared::Question> asking;  // entry id → the question last seen
  std::set<std::string> blocked;                       // needed the person without a parsed question
  bool started = false;

  // Whether a question that needs the person arrived since the last look;
  // the first look only learns what waits. Moving on within one form is
  // not a new question.
  bool arrived(const std::vector<VornShared::Entry>& entries);
};

}  // namespace VornKit

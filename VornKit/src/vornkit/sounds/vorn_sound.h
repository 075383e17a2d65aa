// The sounds the app plays, by their resource names, with how much each
// matters when several are due at once and whether it alerts the person
// (alerts are the ones focus, screen sharing and quiet hours silence).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace VornKit {

enum class VornSound {
  needsYou,     // a new question needs the person
  done,         // an agent finished
  sent,         // a held answer went to the agent
  undo,         // a held answer was taken back
  listenStart,  // listening began
  listenStop,   // listening ended
  pop,          // the notch's lip showed
};

inline constexpr std::array<VornSound, 7> vornSounds{VornSound::needsYou, VornSound::done,        VornSound::sent,
                                                     VornSound::undo,     VornSound::listenStart, VornSound::listenStop,
                                                     VornSound::pop};

// The sound file's resource name: "vorn-needs-you", …
std::string_view rawValue(VornSound sound);
// Exactly one of the seven resource names, else none.
std::optional<VornSound> vornSound(std::string_view raw);
// The sound's name as the settings show it, in the person's language.
std::string name(VornSound sound);
// needsYou 2, done 1, the rest 0.
int rank(VornSound sound);
bool isAlert(VornSound sound);

}  // namespace VornKit

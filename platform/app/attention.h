// What the notch island would show and play after a poll: its state and
// line, a finished agent's notice and the one sound the gate lets through
// for what arrived, in the sound mode the person chose; a finished notice
// is spoken (through the app's announcements) when the person asked for
// that and nothing silences it; while quiet hours hold notices back, the
// island's line says so. Lives on the main queue with the model.
#pragma once

#include "vornkit/app_model/app_model.h"
#include "vornkit/attention/finished_watch.h"
#include "vornkit/attention/island.h"
#include "vornkit/sounds/sound_gate.h"

#include <optional>
#include <string>

namespace VornApp {

// The person's sound mode (every sound unless they chose another) and
// whether finished agents are spoken, kept in the app's preferences.
inline constexpr std::string_view kSoundModeKey = "soundMode";
inline constexpr std::string_view kSpeakFinishedKey = "speakFinished";
VornKit::SoundMode chosenSoundMode(const VornShared::UserDefaults& defaults);
// Minutes after midnight as today's time, as a time picker shows them.
std::string quietClock(int minutes, const VornKit::AppModel& model);
bool speaksFinished(const VornShared::UserDefaults& defaults);

struct Attention {
  struct Seen {
    std::string island;  // "island: <state> · <line>"
    std::optional<std::string> finished;
    std::optional<std::string> sound;
  };

  Seen after(const VornKit::AppModel& model);
  // The island's line of the last poll with its quiet-hours note as of
  // now, as quiet hours begin, end or change between polls; none before
  // the first poll.
  std::optional<std::string> island(const VornKit::AppModel& model) const;

  VornKit::SoundGate gate{VornKit::SoundMode::all, false};
  VornKit::QuestionWatch questions;
  VornKit::FinishedWatch finished;

 private:
  std::optional<std::string> islandState_;  // "island: <state> · <line>" at the last poll
};

}  // namespace VornApp

// What the notch island would show and play after a poll: its state and
// line, a finished agent's notice and the one sound the gate lets through
// for what arrived. Lives on the main queue with the model.
#pragma once

#include "vornkit/app_model/app_model.h"
#include "vornkit/attention/finished_watch.h"
#include "vornkit/attention/island.h"
#include "vornkit/sounds/sound_gate.h"

#include <optional>
#include <string>

namespace VornApp {

struct Attention {
  struct Seen {
    std::string island;  // "island: <state> · <line>"
    std::optional<std::string> finished;
    std::optional<std::string> sound;
  };

  Seen after(const VornKit::AppModel& model);

  VornKit::SoundGate gate{VornKit::SoundMode::all, false};
  VornKit::QuestionWatch questions;
  VornKit::FinishedWatch finished;
};

}  // namespace VornApp

// Rows for the answers a person gives on the phone: a single-answer row
// with its key badge (the picked one highlighted), a row with a tick box,
// the tick box itself, and the track of a question asked in several steps.
// None reacts to touches: the caller wraps them in its own buttons.
#pragma once

#include "vornshared/phonekit/palette.h"

#include <optional>
#include <string>
#include <vector>

namespace VornShared {

struct ChoiceRow {
  long long key = 0;
  std::string label;
  std::optional<std::string> note;
  bool picked = false;
  // The shared-geometry space the picked highlight is tied to ("picked" in it).
  std::optional<std::string> space;
  views::Node body() const;
};

struct CheckRow {
  std::string label;
  std::optional<std::string> note;
  bool ticked = false;
  views::Node body() const;
};

struct TickBox {
  bool ticked = false;
  views::Node body() const;
};

struct StepTrack {
  std::vector<std::string> topics;
  long long at = 0;  // the step being answered, from 0
  bool reviewing = false;

  bool done(std::size_t index) const { return reviewing || static_cast<long long>(index) < at; }
  bool current(std::size_t index) const { return !reviewing && static_cast<long long>(index) == at; }
  views::Node body() const;
};

}  // namespace VornShared

// Small pieces other views are made of: a line that rolls a new text up
// into place, a figure in monospaced digits, the lines a change adds and
// removes, a tinted word chip, and the key badge of an answer choice.
// Texts are shown as given.
#pragma once

#include "vornshared/phonekit/palette.h"

#include <string>

namespace VornShared {

struct RollingText {
  std::string text;
  views::Font font;
  views::Colour colour = PhoneColour::text;
  views::Node body() const;
};

struct RowFigure {
  std::string text;
  views::Colour colour = PhoneColour::secondary;
  views::Node body() const;
};

// "+added" (shown when lines were added, or nothing was removed) and
// "−removed" (U+2212) when lines were removed.
struct LineCounts {
  long long added = 0;
  long long removed = 0;
  views::Node body() const;
};

struct ToneChip {
  std::string text;
  views::Colour tint;
  bool dot = false;
  views::Node body() const;
};

// The number of a choice's key, or a tick once it is checked.
struct KeyBadge {
  long long key = 0;
  bool checked = false;
  views::Node body() const;
};

}  // namespace VornShared

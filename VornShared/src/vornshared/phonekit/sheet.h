// Blocks screens and pictures are built from: a screen laid out as a hero
// above a rounded sheet that rises from the bottom edge, the square app
// tile, a grid of small dots and the rounded, dotted panel illustrations
// are drawn in. None keeps state or takes taps.
#pragma once

#include "vornshared/phonekit/palette.h"

namespace VornShared {

struct PhoneSheet {
  views::Node hero = views::vstack({});  // the empty view when there is none
  views::Node content;
  views::Node body() const;
};

// The brand face on an ink rounded square.
struct VornTile {
  double size = 0;
  bool amber = false;
  views::Node body() const;
};

// Dots 1.5 across, `spacing` apart across and down, filling the space it is
// given; a spacing of zero or less (or not a number) draws nothing.
struct DotGrid {
  double spacing = 22;
  views::Colour colour = PhoneColour::edge;
  views::Node body() const;
  // The dots' outline in a canvas of `size`: one circle per centre.
  views::Path dots(views::Size size) const;
};

struct IllustrationFrame {
  double height = 0;
  views::Node content;
  views::Node body() const;
};

}  // namespace VornShared

// Two small still pictures: a shield outline on a card-coloured fill with a
// tint that grows towards its bottom point and a symbol in the middle, and
// a padlock in a sunken round badge. Neither moves.
#pragma once

#include "vornshared/views/node.h"

#include <string>

namespace VornShared {

struct ShieldIllustration {
  std::string systemImage;
  views::Colour tint;
  // The shield's outline in a 100 × 120 box, symmetric about x 50.
  static views::Path shield();
  views::Node body() const;
};

struct LockMark {
  double size = 40;  // the badge's diameter
  // The padlock in a 24-unit grid: the body and the shackle's centre line
  // (drawn 2 units thick).
  static views::Path bodyOutline();
  static views::Path shackleLine();
  views::Node body() const;
};

}  // namespace VornShared

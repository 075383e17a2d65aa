// The system's mark: a rounded body whose top edge a notch cuts, with two
// upright eyes, kept as path texts in a 256 × 256 box, drawn by `KitPath`
// fitted into any rectangle and assembled by `VornFace` in the brand
// colours.
#pragma once

#include "vornshared/views/node.h"

#include <string>

namespace VornShared {

struct VornMarkPaths {
  static const char* const body;
  static const char* const idle;
  static const char* const blink;
  static const char* const happy;
  static const char* const look;
  static const char* const smallBody;
  static const char* const smallEyes;
};

// A shape of a path text (views/path.h's grammar); a text that does not
// read draws nothing of what it spoils.
struct KitPath {
  std::string data;

  views::Path path(const views::Rect& in) const;
  views::Node shape(views::Paint paint) const;
};

struct VornColour {
  static constexpr views::Colour amber = views::Colour::fixed(0xF2B544);
  static constexpr views::Colour ink = views::Colour::fixed(0x0E0E10);
  static constexpr views::Colour warmWhite = views::Colour::fixed(0xF2EFE8);
};

// `amber`: an amber body with white eyes; otherwise a white silhouette
// whose eyes are holes. Sides of 32 or less take the small outlines.
views::Node VornFace(bool amber, double size);

}  // namespace VornShared

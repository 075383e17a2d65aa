// Agents linked to a hub: four agent spots joined by curved links to a
// central hub holding the brand tile, over three faint half rings. Live
// sends short signals along the links, one after another, while motion is
// allowed; quiet shows the links at rest; lost greys links and marks.
#pragma once

#include "vornshared/views/node.h"

#include <array>
#include <string>

namespace VornShared {

struct HubIllustration {
  enum class State { live, quiet, lost };
  struct Spot {
    views::Point point;
    std::string systemImage;
  };
  // The four spots, in drawing order.
  static const std::array<Spot, 4>& spots();

  State state = State::quiet;
  views::Node body() const;
};

}  // namespace VornShared

// Work all dealt with: a card tilted behind a second card that lists three
// rows with their ticks, and a round play badge with a soft pulse at the
// front card's corner. Coming on screen the front card rises, the ticks pop
// in one after another and the badge last; with motion not allowed the
// finished picture shows at once, still.
#pragma once

#include "vornshared/views/node.h"

namespace VornShared {

struct ClearedIllustration {
  views::Node body() const;
};

}  // namespace VornShared

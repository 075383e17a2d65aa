// The phone's decorative pictures, each drawn in a fixed design box scaled
// uniformly and centred in the space it is given, hidden from
// accessibility, and at rest at its final frame when motion is not allowed.
//   hub.h            agents linked to a hub: live, quiet or lost
//   shield.h         the shield and the padlock badge
//   inbox.h          the envelope that assembles itself once
//   cleared.h        the cards of work all dealt with
//   notifications.h  the stack of notification cards that cycles
// internal/design.h holds what they share: the design box and its fitting.
#pragma once

#include "vornshared/illustrations/hub.h"
#include "vornshared/illustrations/inbox.h"
#include "vornshared/illustrations/notifications.h"
#include "vornshared/illustrations/shield.h"
#include "vornshared/phonekit/cleared_illustration.h"

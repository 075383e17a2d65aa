// The phone's side of a room: its saved pairing and the keys in its secret
// store, pairing with a Mac, the room's socket and what the Mac sends,
// answers and diffs, and the opening of sealed push notices for its
// notification side.
#pragma once

#include "vornshared/phone/boot_clock.h"
#include "vornshared/phone/phone_failure.h"
#include "vornshared/phone/phone_session.h"

// The phone's side of a room: its saved pairing and the keys in its secret
// store, and the opening of sealed push notices for its notification side.
#pragma once

#include "phone/phone_session.h"

// The model-based risk rating of waiting questions. Only the start of its
// loop exists so far, and it starts nothing.
#pragma once

#include "inbox/inbox.h"
#include "sync/sync.h"

namespace risk::model {

inline void raise_forever(locks::Shared<inbox::Inbox>) {}

}  // namespace risk::model

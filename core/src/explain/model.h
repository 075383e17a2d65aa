// The model-based explanations of waiting questions. Only the start of its
// loop exists so far, and it starts nothing.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "inbox/inbox.h"
#include "sync/sync.h"

namespace explain::model {

// What the agent last said, given with a question as its context.
using Context = std::function<std::optional<std::string>(const inbox::Entry&)>;

inline void explain_forever(locks::Shared<inbox::Inbox>, Context) {}

}  // namespace explain::model

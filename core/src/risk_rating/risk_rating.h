// The rule rating of a question: what approving it would do, from its
// command, its file or, failing both, its words.
#pragma once

#include <optional>
#include <string>

#include "question/question.h"
#include "risk/risk.h"
#include "risk/rules/place.h"

namespace risk {

// Nothing for a question without side effects. `undo` says why undo could
// not bring back changes at a path (the inbox passes the snapshot module's).
// The home folder is read from `env` when the rating starts.
std::optional<Risk> assess_with(const question::Question& question, const std::optional<std::string>& folder,
                                rules::UndoCheck undo, const env::Env& env = env::process());

}  // namespace risk

/*
 * Reads a diff's state from text, falling back to refused.
 */
#include "relay/task_offer.h"

namespace VornShared {

TaskDiff::State TaskDiff::stateFrom(std::string_view text) {
  return fromRawValue<State>(text).value_or(State::refused);
}

}  // namespace VornShared

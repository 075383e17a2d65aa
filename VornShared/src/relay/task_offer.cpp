#include "relay/task_offer.h"

namespace VornShared {

TaskDiff::State TaskDiff::stateFrom(std::string_view text) {
  return fromRawValue<State>(text).value_or(State::refused);
}

}  // namespace VornShared

namespace VornShared {

void decodeFields(Fields& f, TaskDiff::Line& l) {
  f.required("kind", l.kind);
  f.required("text", l.text);
  f.optional("old", l.old);
  f.optional("new", l.new_);
}

void decodeFields(Fields& f, TaskDiff::Hunk& h) { f.required("lines", h.lines); }

}  // namespace VornShared

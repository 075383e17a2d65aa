#include "models/entry_mark.h"

namespace VornShared {

void decodeFields(Fields& f, EntryMark& m) {
  f.required("markId", m.markId);
  // A missing, null or unknown state word reads as ready; only a value that
  // is not a text fails the mark.
  std::optional<std::string> state;
  f.optional("state", state);
  m.state = state ? fromRawValue<EntryMark::State>(*state).value_or(EntryMark::State::ready) : EntryMark::State::ready;
  f.tolerant("held", m.held);
  f.tolerant("away", m.away);
}

void decodeFields(Fields& f, EntryMark::Held& h) {
  f.optional("at", h.at);
  f.optional("reason", h.reason);
}

void decodeFields(Fields& f, EntryMark::Away& a) {
  f.required("awayId", a.awayId);
  f.optional("at", a.at);
  f.optional("reason", a.reason);
}

void decodeFields(Fields& f, EntryMoved& m) {
  f.required("markId", m.markId);
  f.optional("awayId", m.awayId);
  f.optional("from", m.from);
  f.optional("at", m.at);
  f.optional("runningS", m.runningS);
  f.optional("state", m.state);
}

}  // namespace VornShared

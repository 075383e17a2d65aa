/*
 * Each overload names one reply's keys, split into required and optional, and fills the object the
 * caller passes.
 */
#include "models/setup.h"

namespace VornShared {

void decodeFields(Fields& f, Setup& s) {
  f.required("state", s.state);
  f.required("message", s.message);
  f.optional("reason", s.reason);
  f.optional("note", s.note);
}

void decodeFields(Fields& f, QuitCheck& q) {
  f.required("runningAgents", q.runningAgents);
  f.required("onQuit", q.onQuit);
}

}  // namespace VornShared

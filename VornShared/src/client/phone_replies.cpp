/*
 * Decodes the service's replies by naming each member to Fields, which holds the object's keys
 * already turned from snake_case into camelCase. Nested records have overloads of their own.
 */
#include "client/phone_replies.h"

namespace VornShared::PhoneReplies {

void decodeFields(Fields& f, Toggled& t) { f.required("ticked", t.ticked); }

void decodeFields(Fields& f, Changes::Change& c) {
  f.required("path", c.path);
  f.required("how", c.how);
}

void decodeFields(Fields& f, Changes& c) { f.required("changes", c.changes); }

void decodeFields(Fields& f, Plan::Change& c) { f.required("path", c.path); }

// The key "by_task" is found here as "byTask", and "also_by_you" as "alsoByYou", so the names
// follow the members.
void decodeFields(Fields& f, Plan& p) {
  f.required("byTask", p.byTask);
  f.required("byOthers", p.byOthers);
  f.required("alsoByYou", p.alsoByYou);
}

void decodeFields(Fields& f, Done::Item& i) {
  f.required("what", i.what);
  f.required("why", i.why);
}

void decodeFields(Fields& f, Done& d) {
  f.required("restored", d.restored);
  f.required("cannotUndo", d.cannotUndo);
}

void decodeFields(Fields& f, CoreDiff& d) {
  f.required("state", d.state);
  f.required("added", d.added);
  f.required("removed", d.removed);
  f.required("truncated", d.truncated);
  f.required("hunks", d.hunks);
}

}  // namespace VornShared::PhoneReplies

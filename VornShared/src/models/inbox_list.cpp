/*
 * Decodes the reply to the inbox poll: InboxList is the outer record, and its lists lead to the
 * smaller records decoded here, while the entries themselves have their decoder with Entry. Only
 * entries and waiting must be present.
 */
#include "models/inbox_list.h"

namespace VornShared {

void decodeFields(Fields& f, AgentMove& m) {
  f.required("name", m.name);
  f.required("state", m.state);
  f.optional("message", m.message);
}

void decodeFields(Fields& f, TalkChange& c) {
  f.required("thread", c.thread);
  f.required("line", c.line);
  f.optional("changes", c.changes);
}

void decodeFields(Fields& f, OverlapFile& o) {
  f.required("name", o.name);
  f.required("path", o.path);
}

void decodeFields(Fields& f, OverlapWait& o) {
  f.required("agent", o.agent);
  f.required("words", o.words);
}

// All five members are required, so an overlap with nobody waiting still has to send "wait" and
// "pending" as empty lists.
void decodeFields(Fields& f, Overlap& o) {
  f.required("id", o.id);
  f.required("agents", o.agents);
  f.required("files", o.files);
  f.required("pending", o.pending);
  f.required("wait", o.wait);
}

void decodeFields(Fields& f, ReadWaiting& r) {
  f.required("target", r.target);
  f.required("question", r.question);
  f.required("key", r.key);
  f.required("command", r.command);
}

void decodeFields(Fields& f, InboxList& l) {
  f.required("entries", l.entries);
  f.required("waiting", l.waiting);
  f.optional("moves", l.moves);
  f.optional("talkChanges", l.talkChanges);
  f.optional("talk", l.talk);
  f.optional("overlaps", l.overlaps);
  f.optional("reads", l.reads);
}

}  // namespace VornShared

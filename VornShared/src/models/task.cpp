/*
 * Reads the replies about a task's start, its progress and its undoing. Each overload ties one
 * type's keys to its members, and nested types such as SnapshotTaken and TaskGit have overloads of
 * their own.
 */
#include "models/task.h"

namespace VornShared {

void decodeFields(Fields& f, SnapshotTaken& s) {
  f.required("taskId", s.taskId);
  f.required("folder", s.folder);
  f.required("undo", s.undo);
  f.optional("whyNot", s.whyNot);
}

void decodeFields(Fields& f, TaskStarted& t) {
  f.required("taskId", t.taskId);
  f.required("agent", t.agent);
  f.required("snapshot", t.snapshot);
  f.optional("how", t.how);
}

void decodeFields(Fields& f, TaskGit::Commit& c) {
  f.required("commit", c.commit);
  // `short` is a C++ keyword, hence the underscore on the member only.
  f.required("short", c.short_);
  f.optional("branch", c.branch);
  // Optional as a key but a plain bool as a member, so "absent" and "no" can't be told apart
  // afterwards; `failed` in TaskRecap is the same.
  f.optional("github", c.github);
}

void decodeFields(Fields& f, TaskGit::Pull& p) {
  f.required("url", p.url);
  f.optional("number", p.number);
}

// No key is required: each member has an empty state for a fact that is absent.
void decodeFields(Fields& f, TaskGit& g) {
  f.optional("commit", g.commit);
  f.optional("pullRequest", g.pullRequest);
  f.optional("waiting", g.waiting);
  f.optional("waitingSince", g.waitingSince);
}

void decodeFields(Fields& f, TaskRecap& r) {
  f.required("taskId", r.taskId);
  f.required("agent", r.agent);
  f.required("folder", r.folder);
  f.required("state", r.state);
  f.required("line", r.line);
  f.required("changed", r.changed);
  f.optional("open", r.open);
  f.required("undo", r.undo);
  f.optional("failed", r.failed);
  f.optional("git", r.git);
}

void decodeFields(Fields& f, Restored::CannotUndo& c) {
  f.required("what", c.what);
  f.required("why", c.why);
}

void decodeFields(Fields& f, Restored& r) {
  f.required("restored", r.restored);
  f.required("cannotUndo", r.cannotUndo);
}

}  // namespace VornShared

/*
 * Decodes the talk replies and supplies two of the texts shown with them. Each decodeFields ties
 * the keys of one type to its members. The larger types hold the smaller ones: a TalkBook is made
 * of threads, messages, notes and pairs, and all of these but the notes hold agents in turn.
 */
#include "models/talk.h"

#include "words/localized.h"

namespace VornShared {

const std::string& TalkMessage::claimWarning() {
  // Looked up once, on the first call, and kept until the program ends, so the returned reference
  // stays valid; a later change of language doesn't alter it.
  static const std::string warning =
      L("This request said you had approved it. Only Vorn can say that: the line was taken out.");
  return warning;
}

std::string title(TalkLevel level) {
  switch (level) {
    case TalkLevel::questionsFreely:
      return L("Questions freely, requests ask me");
    case TalkLevel::everythingFreely:
      return L("Everything freely");
    // This level shares the final return, so a value outside the enum also reads "Ask me every
    // time".
    case TalkLevel::askEveryTime:
      break;
  }
  return L("Ask me every time");
}

void decodeFields(Fields& f, TalkAgent& a) {
  f.required("name", a.name);
  f.optional("project", a.project);
}

void decodeFields(Fields& f, TalkMessage& m) {
  f.required("id", m.id);
  f.required("thread", m.thread);
  f.required("from", m.from);
  f.required("to", m.to);
  f.required("kind", m.kind);
  f.required("text", m.text);
  f.required("at", m.at);
  f.required("status", m.status);
  f.optional("reason", m.reason);
  f.optional("edited", m.edited);
  f.optional("byUser", m.byUser);
  f.optional("writtenByUser", m.writtenByUser);
  // `auto` is a C++ keyword, so the member has a trailing underscore while the key keeps the plain
  // word.
  f.optional("auto", m.auto_);
  f.optional("answerOnly", m.answerOnly);
  f.optional("claimedApproval", m.claimedApproval);
}

void decodeFields(Fields& f, TalkThread& t) {
  f.required("id", t.id);
  f.required("asker", t.asker);
  f.required("asked", t.asked);
  f.required("turns", t.turns);
  f.required("paused", t.paused);
  f.optional("stopped", t.stopped);
  f.optional("question", t.question);
  f.optional("changes", t.changes);
  f.optional("line", t.line);
  f.optional("count", t.count);
  f.optional("waiting", t.waiting);
  f.optional("lastAt", t.lastAt);
  f.optional("resolved", t.resolved);
  f.optional("answer", t.answer);
  f.optional("note", t.note);
}

void decodeFields(Fields& f, TalkNote& n) {
  f.required("topic", n.topic);
  f.required("from", n.from);
  f.required("text", n.text);
  f.required("at", n.at);
}

void decodeFields(Fields& f, TalkPair& p) {
  f.required("from", p.from);
  f.required("to", p.to);
}

void decodeFields(Fields& f, TalkNow& n) {
  f.required("waiting", n.waiting);
  f.required("threads", n.threads);
}

void decodeFields(Fields& f, TalkBook& b) {
  f.required("threads", b.threads);
  f.required("messages", b.messages);
  f.required("notes", b.notes);
  f.required("allowed", b.allowed);
}

}  // namespace VornShared

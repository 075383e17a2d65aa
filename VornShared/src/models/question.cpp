/*
 * Decodes a question with its choices and the form it may belong to, and picks the one line that
 * stands for it.
 */
#include "models/question.h"

#include "words/localized.h"

namespace VornShared {

std::string Question::headline() const {
  // Presence decides, not content: a prompt that is there but empty is returned as it is, and the
  // subject isn't tried.
  if (prompt) return *prompt;
  if (subject) return *subject;
  return L("Waiting for an answer");
}

void decodeFields(Fields& f, Choice& c) {
  f.required("key", c.key);
  f.required("label", c.label);
  f.required("selected", c.selected);
  // From here on a choice may leave members out; a missing kind keeps the default, answer.
  f.optional("description", c.description);
  f.optional("kind", c.kind);
  f.optional("ticked", c.ticked);
  f.optional("declines", c.declines);
  f.optional("lasting", c.lasting);
}

void decodeFields(Fields& f, Topic& t) {
  f.required("label", t.label);
  f.required("answered", t.answered);
}

void decodeFields(Fields& f, Ask& a) {
  f.required("topics", a.topics);
  f.required("at", a.at);
  f.required("severalAnswers", a.severalAnswers);
  f.optional("review", a.review);
}

void decodeFields(Fields& f, Question& q) {
  f.required("id", q.id);
  f.optional("subject", q.subject);
  f.optional("prompt", q.prompt);
  f.optional("detail", q.detail);
  f.optional("command", q.command);
  f.optional("file", q.file);
  f.optional("said", q.said);
  f.optional("risk", q.risk);
  f.optional("explain", q.explain);
  // Required even for a question without choices, which sends an empty list.
  f.required("choices", q.choices);
  f.required("confidence", q.confidence);
  f.optional("ask", q.ask);
  f.optional("sideEffects", q.sideEffects);
}

}  // namespace VornShared
